#pragma once

#include <QList>
#include <QString>

#include <vector>

// What a test learns by opening and decoding an audio file with libavformat.
struct M4aProbe
{
    bool ok = false; // opened, one audio stream, decoded without error
    QString error; // why not
    QString container; // the demuxer's name list ("mov,mp4,m4a,...")
    QString codec; // "aac"
    int sampleRate = 0;
    int channels = 0;
    double durationSec = 0; // as the container states it
    qint64 decodedFrames = 0; // frames the decoder gave back
    double rms = 0; // of every decoded sample, all channels
    QList<double> channelRms; // per channel
    std::vector<std::vector<float>> samples; // per channel, only when asked to keep them

    // `keepSamples`: keep the decoded samples of each channel for measuring.
    static M4aProbe read(const QString &path, bool keepSamples = false);

    // RMS of one channel between two times (seconds; `to` < 0: the end).
    double rmsOf(int channel, double from = 0, double to = -1) const;
    // The strongest frequency (Hz) of one channel between 60 Hz and 4 kHz,
    // in 5 Hz steps, over at most `seconds` from `from`.
    double dominantHz(int channel, double from = 0, double seconds = 2) const;
    // How much of one channel's energy sits within +-20 Hz of `hz` (0..1).
    double shareAt(int channel, double hz, double from = 0, double seconds = 2) const;
};
