/*
 * Opens an audio file with libavformat, requires exactly one audio stream, decodes every packet
 * and sums squares for overall and per-channel RMS, optionally keeping each channel's float
 * samples. rmsOf() measures a time window of those kept samples; dominantHz() and shareAt() scan
 * 60 to 4000 Hz in 5 Hz steps with a Goertzel filter. Without kept samples those three return 0.
 */
#include "M4aProbe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Power of one frequency over a block (Goertzel).
double powerAt(const float *x, size_t n, double hz, int rate)
{
    // Angular frequency per sample: 1000 Hz at 48000 Hz gives about 0.131 rad.
    const double w = 2.0 * M_PI * hz / rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude from the last two filter states; it grows with n, so powers compare only
    // within one block.
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

} // namespace

M4aProbe M4aProbe::read(const QString &path, bool keepSamples)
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
    std::vector<double> channelSquares;
    // Every exit after opening goes through done(), which frees all four resources and sets ok
    // only for an empty error.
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
    channelSquares.assign(size_t(std::max(p.channels, 0)), 0.0);
    if (keepSamples)
        p.samples.resize(size_t(std::max(p.channels, 0)));
    if (fmt->duration != AV_NOPTS_VALUE)
        p.durationSec = double(fmt->duration) / AV_TIME_BASE;

    const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
    dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!dec || avcodec_parameters_to_context(dec, st->codecpar) < 0 || avcodec_open2(dec, codec, nullptr) < 0)
        return done(QStringLiteral("no decoder"));

    // Pulls every frame the decoder has ready; EAGAIN and EOF count as success. Any sample format
    // other than planar float fails the read.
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
                double sq = 0;
                for (int i = 0; i < frame->nb_samples; ++i)
                    sq += double(x[i]) * x[i];
                sumSquares += sq;
                if (size_t(c) < channelSquares.size())
                    channelSquares[size_t(c)] += sq;
                if (keepSamples && size_t(c) < p.samples.size())
                    p.samples[size_t(c)].insert(p.samples[size_t(c)].end(), x, x + frame->nb_samples);
            }
            // samples counts values over all channels for the overall RMS; decodedFrames counts
            // frames, the divisor per channel: 1024 stereo frames add 2048 and 1024.
            samples += qint64(frame->nb_samples) * frame->ch_layout.nb_channels;
            p.decodedFrames += frame->nb_samples;
            av_frame_unref(frame);
        }
    };
    int ret = 0;
    while ((ret = av_read_frame(fmt, pkt)) >= 0) {
        const int sent = avcodec_send_packet(dec, pkt);
        // Unreferencing right after sending leaves pkt empty for the next av_read_frame().
        av_packet_unref(pkt);
        if (sent < 0 || !drain())
            return done(QStringLiteral("decoding failed"));
    }
    // The loop ends on any negative return; only AVERROR_EOF means the whole file was read.
    if (ret != AVERROR_EOF)
        return done(QStringLiteral("read failed"));
    // A null packet flushes the decoder, so the last drain() collects its buffered frames.
    avcodec_send_packet(dec, nullptr);
    if (!drain())
        return done(QStringLiteral("decoding failed"));
    // Two channels with sums of squares 10 and 30 over 1000 frames give rms sqrt(40/2000) ≈ 0.141
    // and channel RMS 0.1 and ≈ 0.173.
    p.rms = samples > 0 ? std::sqrt(sumSquares / double(samples)) : 0.0;
    for (const double sq : channelSquares)
        p.channelRms.append(p.decodedFrames > 0 ? std::sqrt(sq / double(p.decodedFrames)) : 0.0);
    return done(QString());
}

double M4aProbe::rmsOf(int channel, double from, double to) const
{
    if (channel < 0 || size_t(channel) >= samples.size() || sampleRate <= 0)
        return 0;
    const auto &x = samples[size_t(channel)];
    // Times become sample indices clamped to the data: 0.5 s to 1 s at 48000 Hz covers 24000 to
    // 47999. An empty or inverted window returns 0.
    const size_t a = std::min(x.size(), size_t(std::max(from, 0.0) * sampleRate));
    const size_t b = to < 0 ? x.size() : std::min(x.size(), size_t(to * sampleRate));
    if (b <= a)
        return 0;
    double sq = 0;
    for (size_t i = a; i < b; ++i)
        sq += double(x[i]) * x[i];
    return std::sqrt(sq / double(b - a));
}

double M4aProbe::dominantHz(int channel, double from, double seconds) const
{
    if (channel < 0 || size_t(channel) >= samples.size() || sampleRate <= 0)
        return 0;
    const auto &x = samples[size_t(channel)];
    // A start past the end gives n = 0, every power is then 0 and the result is 0 Hz.
    const size_t a = std::min(x.size(), size_t(from * sampleRate));
    const size_t n = std::min(x.size() - a, size_t(seconds * sampleRate));
    double best = 0, bestHz = 0;
    // Only a strictly greater power replaces best, so ties keep the lower frequency.
    for (double hz = 60; hz <= 4000; hz += 5) {
        const double p = powerAt(x.data() + a, n, hz, sampleRate);
        if (p > best) {
            best = p;
            bestHz = hz;
        }
    }
    return bestHz;
}

double M4aProbe::shareAt(int channel, double hz, double from, double seconds) const
{
    if (channel < 0 || size_t(channel) >= samples.size() || sampleRate <= 0)
        return 0;
    const auto &x = samples[size_t(channel)];
    const size_t a = std::min(x.size(), size_t(from * sampleRate));
    const size_t n = std::min(x.size() - a, size_t(seconds * sampleRate));
    // Compares the power of probes within 20 Hz of hz (up to 9; for 440 that is 420 to 460) with
    // the sum over all 789 probes; silence gives 0.
    double near = 0, all = 0;
    for (double f = 60; f <= 4000; f += 5) {
        const double p = powerAt(x.data() + a, n, f, sampleRate);
        all += p;
        if (std::abs(f - hz) <= 20)
            near += p;
    }
    return all > 0 ? near / all : 0;
}
