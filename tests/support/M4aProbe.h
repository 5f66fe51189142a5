#pragma once

#include <QString>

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

    static M4aProbe read(const QString &path);
};
