/*
 * Wraps FFmpeg's AAC encoder and muxer. open() builds a State holding the format context, stream,
 * encoder, FIFO, frame and packet, and moves it into d only when every step has worked. write()
 * splits interleaved samples into planes, queues them in the FIFO and encodes each full encoder
 * frame. encodeAvailable, drainPackets and writePacket carry the samples to the file, and
 * writePacket also cuts fragments and syncs to disk. finish() flushes the FIFO and the encoder and
 * writes the trailer, then close() frees everything and resets d, so a second finish() simply
 * returns true.
 */
#include "Core/Audio/AacFileWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <mutex>

namespace {

QString avErrorText(int code)
{
    // The zeroed buffer of AV_ERROR_MAX_STRING_SIZE keeps the text terminated even when
    // av_strerror does not know the code.
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

AacFileWriter::Error writerError(const QString &what, int code)
{
    // The FFmpeg text goes in parentheses after the message; the raw code is kept in
    // Error::code().
    return AacFileWriter::Error(what + QStringLiteral(" (") + avErrorText(code) + QLatin1Char(')'), code);
}

// Opens the native AAC encoder with one bit rate (0: the encoder's own default).
AVCodecContext *openEncoder(
    const AVCodec *codec, int sampleRate, int channels, int64_t bitRate, bool globalHeader, int *errorOut)
{
    AVCodecContext *enc = avcodec_alloc_context3(codec);
    if (!enc) {
        *errorOut = AVERROR(ENOMEM);
        return nullptr;
    }
    // Planar float is the format this encoder takes; the FIFO and the frame below use the same
    // format.
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = sampleRate;
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->bit_rate = bitRate;
    // A time base of one sample per tick makes every pts a sample count.
    enc->time_base = AVRational { 1, sampleRate };
    // Containers such as MPEG-4 want the codec setup in the stream header, not in each packet.
    if (globalHeader)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int ret = avcodec_open2(enc, codec, nullptr);
    if (ret < 0) {
        // A context the encoder rejected is freed here; the caller gets null and the error code.
        avcodec_free_context(&enc);
        *errorOut = ret;
        return nullptr;
    }
    return enc;
}

// The encoder prints statistics at info level at the end of every file.
void quietEncoderLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Only lowers the level. A level already at warning or stricter is left alone.
        if (av_log_get_level() > AV_LOG_WARNING)
            av_log_set_level(AV_LOG_WARNING);
    });
}

} // namespace

AacFileWriter::Error::Error(const QString &description, int code)
    : std::runtime_error(description.toStdString())
    , m_code(code)
{
}

struct AacFileWriter::State
{
    AVFormatContext *fmt = nullptr;
    AVStream *stream = nullptr;
    AVCodecContext *enc = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    int channels = 0;
    int64_t pts = 0;
    int64_t framesIn = 0;
    int64_t bitRate = 0;
    bool ok = true;
    QString error;
    // Fragmented files: where the current fragment and the last sync began,
    // in samples, and a descriptor used only to force the file to disk.
    int64_t fragmentSamples = 0;
    int64_t syncSamples = 0;
    int64_t fragmentStart = 0;
    int64_t syncStart = 0;
    int syncFd = -1;
    std::vector<std::vector<float>> planes; // scratch for de-interleaving
    std::vector<void *> planePtrs;
};

AacFileWriter::AacFileWriter() = default;

AacFileWriter::~AacFileWriter() { finish(); }

bool AacFileWriter::isOpen() const { return d != nullptr; }

int64_t AacFileWriter::bitRate() const { return d ? d->bitRate : 0; }

int64_t AacFileWriter::framesWritten() const { return d ? d->framesIn : 0; }

QString AacFileWriter::lastError() const { return d ? d->error : QString(); }

void AacFileWriter::warmUp()
{
    static std::once_flag once;
    quietEncoderLog();
    std::call_once(once, [] {
        const AVCodec *codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            return;
        int err = 0;
        // A throwaway 16 kHz mono 64 kbit/s encoder, freed at once; if it cannot open, enc is null
        // and the failure is ignored.
        AVCodecContext *enc = openEncoder(codec, 16000, 1, 64000, false, &err);
        avcodec_free_context(&enc);
    });
}

void AacFileWriter::open(const QString &path, const Settings &settings)
{
    // Any file still open is completed before this object is reused.
    finish();
    quietEncoderLog();
    if (settings.sampleRate <= 0 || settings.channels <= 0)
        throw Error(QStringLiteral("неверный формат файла записи"), AVERROR(EINVAL));

    const AVCodec *codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        throw Error(QStringLiteral("нет кодека AAC"), AVERROR_ENCODER_NOT_FOUND);

    // The state stays local until it is complete, so isOpen() stays false for the whole of open().
    auto s = std::make_unique<State>();
    s->channels = settings.channels;
    const QByteArray localPath = QFile::encodeName(path);
    // The container follows the extension (.m4a gives the iPod/M4A brand);
    // anything unknown is written as plain MPEG-4.
    if (avformat_alloc_output_context2(&s->fmt, nullptr, nullptr, localPath.constData()) < 0 || !s->fmt) {
        // Retried with the MPEG-4 muxer named outright.
        const int ret = avformat_alloc_output_context2(&s->fmt, nullptr, "mp4", localPath.constData());
        if (ret < 0 || !s->fmt)
            throw writerError(QStringLiteral("не удалось создать файл записи"), ret);
    }

    // Hands the partial state to d so close() frees it, leaving d null, and returns the error for
    // the caller to throw.
    auto fail = [&](const QString &what, int code) {
        d = std::move(s);
        close();
        return writerError(what, code);
    };

    const bool globalHeader = (s->fmt->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    std::vector<int64_t> ladder = settings.bitRates;
    ladder.erase(std::remove(ladder.begin(), ladder.end(), 0), ladder.end());
    // With the default list, zeros are removed and 0 is appended, giving 64000, 48000, 32000, 0; a
    // 0 in the settings is thus tried only once, last.
    ladder.push_back(0);
    int lastError = 0;
    for (const int64_t rate : ladder) {
        s->enc = openEncoder(codec, settings.sampleRate, settings.channels, rate, globalHeader, &lastError);
        // The first rate the encoder accepts is kept; if none is accepted, lastError holds the
        // code of the last refusal.
        if (s->enc) {
            s->bitRate = rate;
            break;
        }
    }
    if (!s->enc)
        throw fail(QStringLiteral("кодер AAC не принял настройки"), lastError);

    s->stream = avformat_new_stream(s->fmt, nullptr);
    if (!s->stream)
        throw fail(QStringLiteral("не удалось создать файл записи"), AVERROR(ENOMEM));
    s->stream->time_base = AVRational { 1, settings.sampleRate };
    int ret = avcodec_parameters_from_context(s->stream->codecpar, s->enc);
    if (ret < 0)
        throw fail(QStringLiteral("не удалось создать файл записи"), ret);

    ret = avio_open(&s->fmt->pb, localPath.constData(), AVIO_FLAG_WRITE);
    if (ret < 0)
        throw fail(QStringLiteral("не удалось открыть файл записи"), ret);
    AVDictionary *options = nullptr;
    if (settings.fragmentSeconds > 0) {
        // An empty index up front and fragments cut by hand: each one carries
        // its own index, so the file stays readable up to its last fragment.
        av_dict_set(&options, "movflags", "empty_moov+default_base_moof+frag_custom", 0);
        // For example, 1 s at 16000 Hz cuts a fragment every 16000 samples, and syncSeconds 2
        // syncs every 32000. The sync interval is never shorter than a fragment, and a tiny
        // fragmentSeconds still gives at least 1 sample.
        s->fragmentSamples = std::max<int64_t>(1, int64_t(settings.fragmentSeconds * settings.sampleRate));
        s->syncSamples = std::max<int64_t>(s->fragmentSamples, int64_t(settings.syncSeconds * settings.sampleRate));
        // If this descriptor fails to open it stays -1 and syncing is simply skipped.
        s->syncFd = ::open(localPath.constData(), O_RDONLY | O_CLOEXEC);
    }
    ret = avformat_write_header(s->fmt, &options);
    // Frees whatever options the muxer did not consume.
    av_dict_free(&options);
    if (ret < 0)
        throw fail(QStringLiteral("не удалось записать заголовок файла"), ret);

    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    // Room for eight encoder frames to begin with; av_audio_fifo_write grows the FIFO when it
    // needs more.
    s->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, s->enc->frame_size * 8);
    if (!s->frame || !s->packet || !s->fifo)
        throw fail(QStringLiteral("не хватает памяти для записи"), AVERROR(ENOMEM));
    s->frame->format = AV_SAMPLE_FMT_FLTP;
    s->frame->sample_rate = settings.sampleRate;
    // Buffers sized for a full encoder frame; the last frame of a flush may carry fewer samples.
    s->frame->nb_samples = s->enc->frame_size;
    av_channel_layout_copy(&s->frame->ch_layout, &s->enc->ch_layout);
    ret = av_frame_get_buffer(s->frame, 0);
    if (ret < 0)
        throw fail(QStringLiteral("не хватает памяти для записи"), ret);
    s->planes.resize(size_t(settings.channels));
    s->planePtrs.resize(size_t(settings.channels));
    d = std::move(s);
}

bool AacFileWriter::write(const float *interleaved, int frames)
{
    if (!d || frames <= 0 || !interleaved)
        return d != nullptr;
    std::vector<void *> &ptrs = d->planePtrs;
    if (d->channels == 1) {
        // Mono interleaved data is already planar, so it is handed over without a copy.
        ptrs[0] = const_cast<float *>(interleaved);
    } else {
        for (int c = 0; c < d->channels; ++c) {
            auto &plane = d->planes[size_t(c)];
            if (plane.size() < size_t(frames))
                plane.resize(size_t(frames));
            for (int i = 0; i < frames; ++i)
                plane[size_t(i)] = interleaved[size_t(i) * size_t(d->channels) + size_t(c)];
            ptrs[size_t(c)] = plane.data();
        }
    }
    if (av_audio_fifo_write(d->fifo, ptrs.data(), frames) < frames) {
        // A short write also marks the file as failed, which finish() then reports.
        d->ok = false;
        return false;
    }
    // Counts frames accepted into the FIFO, not frames already encoded.
    d->framesIn += frames;
    return encodeAvailable(false);
}

bool AacFileWriter::encodeAvailable(bool flush)
{
    const int frameSize = d->enc->frame_size;
    bool ok = true;
    // Without flush only full frames are sent; with flush the rest goes out as one short frame.
    // With a frame size of 1024 and 2500 queued, two frames go now and 452 wait for finish().
    while (av_audio_fifo_size(d->fifo) >= frameSize || (flush && av_audio_fifo_size(d->fifo) > 0)) {
        const int n = std::min(av_audio_fifo_size(d->fifo), frameSize);
        // The encoder may still hold a reference to the last buffer; this gives the frame a
        // writable one.
        if (av_frame_make_writable(d->frame) < 0)
            return false;
        d->frame->nb_samples = n;
        if (av_audio_fifo_read(d->fifo, reinterpret_cast<void **>(d->frame->data), n) < n)
            return false;
        d->frame->pts = d->pts;
        d->pts += n;
        // A failed send or drain does not stop the loop: the FIFO keeps draining and the failure
        // is recorded.
        if (avcodec_send_frame(d->enc, d->frame) < 0)
            ok = false;
        else if (!drainPackets())
            ok = false;
    }
    if (!ok)
        d->ok = false;
    return ok;
}

bool AacFileWriter::drainPackets()
{
    for (;;) {
        const int ret = avcodec_receive_packet(d->enc, d->packet);
        // EAGAIN means the encoder needs more input, and EOF comes after the final flush; both end
        // the drain normally.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0)
            return false;
        if (!writePacket())
            return false;
    }
}

bool AacFileWriter::writePacket()
{
    // Packets come out in the encoder's time base and are converted to the stream's before muxing.
    av_packet_rescale_ts(d->packet, d->enc->time_base, d->stream->time_base);
    d->packet->stream_index = d->stream->index;
    const int64_t end = d->packet->pts + d->packet->duration;
    int ret = av_interleaved_write_frame(d->fmt, d->packet);
    // A fragment is cut once this packet's end is fragmentSamples or more past the start of the
    // current fragment.
    if (ret >= 0 && d->fragmentSamples > 0 && end - d->fragmentStart >= d->fragmentSamples) {
        // Close the fragment and hand its bytes to the system now rather than
        // when the I/O buffer happens to fill.
        ret = av_write_frame(d->fmt, nullptr);
        avio_flush(d->fmt->pb);
        // A write error from the flush only shows in pb->error, so it is picked up here.
        if (ret >= 0 && d->fmt->pb->error < 0)
            ret = d->fmt->pb->error;
        // The next fragment is measured from this packet's end, even if the flush failed.
        d->fragmentStart = end;
        if (ret >= 0 && d->syncFd >= 0 && end - d->syncStart >= d->syncSamples) {
            ::fdatasync(d->syncFd);
            d->syncStart = end;
        }
    }
    if (ret < 0) {
        // The packet is released on failure, and only the first error text is kept.
        av_packet_unref(d->packet);
        if (d->error.isEmpty())
            d->error = avErrorText(ret);
        return false;
    }
    return true;
}

bool AacFileWriter::finish()
{
    // With no open file there is nothing to complete, which is why repeated calls return true.
    if (!d)
        return true;
    // A write that failed earlier makes the result false even if the tail goes through.
    bool ok = d->ok;
    if (!encodeAvailable(true))
        ok = false;
    // A null frame puts the encoder into draining mode; drainPackets then collects its last
    // packets until EOF.
    if (avcodec_send_frame(d->enc, nullptr) < 0 || !drainPackets())
        ok = false;
    if (av_write_trailer(d->fmt) < 0)
        ok = false;
    if (d->fmt->pb && d->fmt->pb->error < 0)
        ok = false;
    if (d->fmt->pb)
        avio_flush(d->fmt->pb);
    if (d->syncFd >= 0)
        ::fdatasync(d->syncFd);
    close();
    return ok;
}

void AacFileWriter::close()
{
    if (!d)
        return;
    // avio_closep closes the file and clears pb before the format context is freed.
    if (d->fmt && d->fmt->pb)
        avio_closep(&d->fmt->pb);
    avformat_free_context(d->fmt);
    avcodec_free_context(&d->enc);
    if (d->fifo)
        av_audio_fifo_free(d->fifo);
    av_frame_free(&d->frame);
    av_packet_free(&d->packet);
    if (d->syncFd >= 0)
        ::close(d->syncFd);
    // After this isOpen() is false and the getters return their empty values.
    d.reset();
}
