#include "M4aProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>

#include <cmath>

M4aProbe M4aProbe::read(const QString &path)
{
    M4aProbe p;
    AVFormatContext *fmt = nullptr;
    const QByteArray local = QFile::encodeName(path);
    if (avformat_open_input(&fmt, local.constData(), nullptr, nullptr) < 0) {
        p.error = QStringLiteral("cannot open");
        return p;
    }
    AVCodecContext *dec = nullptr;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    double sumSquares = 0;
    qint64 samples = 0;
    auto done = [&](const QString &error) {
        p.error = error;
        p.ok = error.isEmpty();
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
        return p;
    };
    if (avformat_find_stream_info(fmt, nullptr) < 0)
        return done(QStringLiteral("no stream info"));
    p.container = QString::fromUtf8(fmt->iformat->name);
    if (fmt->nb_streams != 1 || fmt->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return done(QStringLiteral("not exactly one audio stream"));
    AVStream *st = fmt->streams[0];
    p.codec = QString::fromUtf8(avcodec_get_name(st->codecpar->codec_id));
    p.sampleRate = st->codecpar->sample_rate;
    p.channels = st->codecpar->ch_layout.nb_channels;
    if (fmt->duration != AV_NOPTS_VALUE)
        p.durationSec = double(fmt->duration) / AV_TIME_BASE;

    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec || avcodec_parameters_to_context(dec, st->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0)
        return done(QStringLiteral("no decoder"));

    auto drain = [&]() -> bool {
        for (;;) {
            const int ret = avcodec_receive_frame(dec, frame);
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
                return true;
            if (ret < 0)
                return false;
            if (frame->format != AV_SAMPLE_FMT_FLTP)
                return false;
            for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
                const float *x = reinterpret_cast<const float *>(frame->extended_data[c]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    sumSquares += double(x[i]) * x[i];
            }
            samples += qint64(frame->nb_samples) * frame->ch_layout.nb_channels;
            p.decodedFrames += frame->nb_samples;
            av_frame_unref(frame);
        }
    };
    int ret = 0;
    while ((ret = av_read_frame(fmt, pkt)) >= 0) {
        const int sent = avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        if (sent < 0 || !drain())
            return done(QStringLiteral("decoding failed"));
    }
    if (ret != AVERROR_EOF)
        return done(QStringLiteral("read failed"));
    avcodec_send_packet(dec, nullptr);
    if (!drain())
        return done(QStringLiteral("decoding failed"));
    p.rms = samples > 0 ? std::sqrt(sumSquares / double(samples)) : 0.0;
    return done(QString());
}
