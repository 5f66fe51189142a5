/*
 * Decides whether an MPEG-4 audio file is fragmented by reading its box headers directly. If it
 * is, FFmpeg copies the file's one audio stream, packet by packet, into a hidden sibling file
 * through the "ipod" muxer. The sibling is then synced and renamed over the original. toStandard
 * first calls isFragmented. A standard or unreadable file goes to measure instead, which only
 * opens the file and reads the stream info. The Input and Output holders close their FFmpeg
 * contexts on every return path.
 */
#include "Features/Meetings/Capture/M4aRemuxer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

QString avText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

// Walks the boxes in [from, to) of an open file; `visit` gets each box's
// type, payload start and end and returns true to stop.
template <typename Visit> bool walkBoxes(QFile &file, qint64 from, qint64 to, Visit visit)
{
    qint64 at = from;
    // A box needs at least its 8-byte header, a 32-bit size and a 4-character type, before `to`.
    while (at + 8 <= to) {
        if (!file.seek(at))
            return false;
        // Reading 16 bytes also covers the 64-bit size form. Near the end of the file fewer bytes
        // come back, which matters only when size is 1.
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return false;
        quint64 size = qFromBigEndian<quint32>(head.constData());
        const QByteArray type = head.mid(4, 4);
        qint64 payload = at + 8;
        // A size of 1 means the real size is the 64-bit field after the type, and the payload
        // starts 16 bytes in. A size of 0 means the box runs to `to`.
        if (size == 1) {
            if (head.size() < 16)
                return false;
            size = qFromBigEndian<quint64>(head.constData() + 8);
            payload = at + 16;
        } else if (size == 0) {
            size = quint64(to - at);
        }
        // This rejects a declared size smaller than the box's own header, for example 5 with an
        // 8-byte header. Such a size would otherwise leave `at` stuck or moving backwards.
        if (size < quint64(payload - at))
            return false;
        // A box that claims to run past its parent or the file is visited only up to `to`. The
        // next `at` then lies beyond `to` and the loop ends.
        const qint64 end = std::min<qint64>(to, at + qint64(size));
        if (visit(type, payload, end))
            return true;
        at = at + qint64(size);
    }
    return false;
}

struct Input
{
    AVFormatContext *fmt = nullptr;
    ~Input() { avformat_close_input(&fmt); }
};

struct Output
{
    AVFormatContext *fmt = nullptr;
    ~Output()
    {
        // avformat_free_context does not close an I/O context that the caller opened, so pb is
        // closed first when it exists.
        if (fmt && fmt->pb)
            avio_closep(&fmt->pb);
        avformat_free_context(fmt);
    }
};

// Opens `path` with its single audio stream; empty text on success.
QString openAudio(const QString &path, Input &in, int *streamIndex)
{
    const QByteArray local = QFile::encodeName(path);
    int ret = avformat_open_input(&in.fmt, local.constData(), nullptr, nullptr);
    if (ret < 0)
        return QStringLiteral("cannot open: ") + avText(ret);
    ret = avformat_find_stream_info(in.fmt, nullptr);
    if (ret < 0)
        return QStringLiteral("no stream info: ") + avText(ret);
    *streamIndex = av_find_best_stream(in.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (*streamIndex < 0)
        return QStringLiteral("no audio stream");
    return {};
}

} // namespace

bool M4aRemuxer::isFragmented(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // A top-level moof or mfra box means the file is fragmented. Inside moov, an mvex box
    // announces fragments. A file that cannot be opened counts as not fragmented.
    return walkBoxes(file, 0, size, [&](const QByteArray &type, qint64 payload, qint64 end) {
        if (type == "moof" || type == "mfra")
            return true;
        if (type == "moov")
            return walkBoxes(
                file, payload, end, [](const QByteArray &inner, qint64, qint64) { return inner == "mvex"; });
        return false;
    });
}

QString M4aRemuxer::tempPathFor(const QString &path)
{
    const QFileInfo info(path);
    // Example: /rec/call.m4a gives /rec/.call.m4a.remux.m4a. The sibling stays in the same
    // directory, so the final rename stays on one file system.
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".remux.m4a"));
}

M4aRemuxer::Result M4aRemuxer::measure(const QString &path)
{
    Result r;
    Input in;
    int index = -1;
    r.error = openAudio(path, in, &index);
    if (!r.error.isEmpty())
        return r;
    const AVStream *st = in.fmt->streams[index];
    r.channels = st->codecpar->ch_layout.nb_channels;
    // The stream's own duration is preferred, in its time base: 480000 at 1/16000 is 30 s. The
    // fallback is the container duration in AV_TIME_BASE units.
    if (st->duration > 0)
        r.durationSec = double(st->duration) * av_q2d(st->time_base);
    else if (in.fmt->duration > 0)
        r.durationSec = double(in.fmt->duration) / AV_TIME_BASE;
    r.ok = true;
    return r;
}

M4aRemuxer::Result M4aRemuxer::toStandard(const QString &path)
{
    if (!isFragmented(path))
        return measure(path);

    Result r;
    Input in;
    int index = -1;
    r.error = openAudio(path, in, &index);
    if (!r.error.isEmpty())
        return r;
    const AVStream *ist = in.fmt->streams[index];
    r.channels = ist->codecpar->ch_layout.nb_channels;

    const QString tempPath = tempPathFor(path);
    const QByteArray tempLocal = QFile::encodeName(tempPath);
    // Removes the partial sibling and returns a copy of r with ok cleared. The channel count
    // already filled in is kept.
    auto fail = [&](const QString &why) {
        QFile::remove(tempPath);
        r.ok = false;
        r.error = why;
        return r;
    };

    Output out;
    int ret = avformat_alloc_output_context2(&out.fmt, nullptr, "ipod", tempLocal.constData());
    if (ret < 0 || !out.fmt)
        return fail(QStringLiteral("no muxer: ") + avText(ret));
    AVStream *ost = avformat_new_stream(out.fmt, nullptr);
    if (!ost)
        return fail(QStringLiteral("no stream"));
    ret = avcodec_parameters_copy(ost->codecpar, ist->codecpar);
    if (ret < 0)
        return fail(QStringLiteral("codec parameters: ") + avText(ret));
    // A zero tag lets the ipod muxer choose its own codec tag instead of keeping the input's.
    ost->codecpar->codec_tag = 0;
    ost->time_base = ist->time_base;
    ret = avio_open(&out.fmt->pb, tempLocal.constData(), AVIO_FLAG_WRITE);
    if (ret < 0)
        return fail(QStringLiteral("cannot create: ") + avText(ret));
    ret = avformat_write_header(out.fmt, nullptr);
    if (ret < 0)
        return fail(QStringLiteral("header: ") + avText(ret));

    AVPacket *pkt = av_packet_alloc();
    int64_t lastDts = AV_NOPTS_VALUE;
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = 0;
    int packets = 0;
    bool cut = false;
    for (;;) {
        ret = av_read_frame(in.fmt, pkt);
        if (ret < 0) {
            // A file cut short ends in a read error: what came before stays.
            cut = ret != AVERROR_EOF;
            break;
        }
        // Skips packets of other streams, corrupt or empty packets, and any packet whose dts does
        // not increase, such as one repeated across fragments.
        if (pkt->stream_index != index || (pkt->flags & AV_PKT_FLAG_CORRUPT) || pkt->size <= 0
            || (lastDts != AV_NOPTS_VALUE && pkt->dts != AV_NOPTS_VALUE && pkt->dts <= lastDts)) {
            av_packet_unref(pkt);
            continue;
        }
        lastDts = pkt->dts;
        if (first == AV_NOPTS_VALUE)
            first = pkt->pts;
        // `first` and `end` stay in the input time base; the duration is computed from them once
        // writing is done.
        end = std::max(end, pkt->pts + pkt->duration);
        av_packet_rescale_ts(pkt, ist->time_base, ost->time_base);
        pkt->stream_index = ost->index;
        // A byte position in the input means nothing in the output.
        pkt->pos = -1;
        ret = av_interleaved_write_frame(out.fmt, pkt);
        av_packet_unref(pkt);
        if (ret < 0) {
            av_packet_free(&pkt);
            return fail(QStringLiteral("write: ") + avText(ret));
        }
        ++packets;
    }
    av_packet_free(&pkt);
    // With no packets the sibling is removed and the original is left as it was.
    if (packets == 0)
        return fail(QStringLiteral("no audio in the file"));
    ret = av_write_trailer(out.fmt);
    // pb->error also catches buffered write errors that av_write_trailer does not return.
    if (ret < 0 || out.fmt->pb->error < 0)
        return fail(QStringLiteral("trailer: ") + avText(ret < 0 ? ret : out.fmt->pb->error));
    // Closing before the sync flushes every buffered byte into the file, so that fdatasync covers
    // all of it.
    avio_closep(&out.fmt->pb);

    // On the disk before it replaces the original.
    const int fd = ::open(tempLocal.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
    // POSIX rename replaces the target in one step, so the path always names either the old file
    // or the new one.
    if (std::rename(tempLocal.constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QStringLiteral("cannot replace the original"));

    r.ok = true;
    r.rewritten = true;
    // Example: first 0 and end 960000 at a time base of 1/48000 give 20 s. A negative first pts
    // counts from 0.
    r.durationSec = double(end - std::max<int64_t>(first, 0)) * av_q2d(ist->time_base);
    if (cut)
        r.error = QStringLiteral("the file ended in the middle of a fragment; kept what came before");
    return r;
}
