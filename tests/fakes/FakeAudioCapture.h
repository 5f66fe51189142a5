#pragma once

#include "Platform/Audio/AudioCapture.h"

#include <QStringList>

#include <mutex>

// AudioCapture for tests: a scripted server. It records what it was asked as
// one comparable string ("connect;open:mic@48000x2;stop") and lets the test
// deliver audio and end the stream as the capture thread would.
class FakeAudioCapture : public AudioCapture
{
public:
    FakeAudioCapture();
    ~FakeAudioCapture() override;

    // Script.
    bool serverAvailable = true;
    QList<AudioSource> sourceList;
    QString defaultSource;
    // When set, openStream throws AudioCaptureError with this text.
    QString openError;

    // What was asked, in order, joined by ";".
    QString log() const;
    void clearLog();

    // True while a stream opened here runs (not stopped, not ended).
    bool streaming() const;
    // Delivers interleaved frames to the running stream, on the caller's
    // thread. False when no stream runs.
    bool deliver(const float *interleaved, int frames);
    // Ends the running stream as a vanished device would.
    bool endStream(const QString &reason);

    // A source with a default format, for scripts.
    static AudioSource source(const QString &name, int rate = 48000, int channels = 2, bool monitor = false);

    void prewarm() override;
    bool connectServer(QString *why = nullptr) override;
    QList<AudioSource> sources() override;
    QString defaultSourceName() override;
    std::unique_ptr<AudioCaptureStream> openStream(const StreamRequest &request, StreamCallbacks callbacks) override;

private:
    class Stream;
    friend class Stream;
    void record(const QString &entry);

    mutable std::recursive_mutex m_mutex; // held around every delivery, like the mainloop lock
    QStringList m_log;
    Stream *m_current = nullptr;
};
