#pragma once

#include "Platform/Audio/AudioCapture.h"

#include <QList>
#include <QStringList>

#include <functional>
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
    QString defaultSink;
    // When set, openStream throws AudioCaptureError with this text.
    QString openError;
    // Sources whose openStream fails as a missing device would (besides
    // names absent from `sourceList` when `strictSources` is set).
    QStringList failingSources;
    bool strictSources = false;

    // What was asked, in order, joined by ";".
    QString log() const;
    void clearLog();

    // True while a stream opened here runs (not stopped, not ended).
    bool streaming() const;
    // Delivers interleaved frames to the most recently opened running stream,
    // on the caller's thread. False when no stream runs.
    bool deliver(const float *interleaved, int frames);
    // Ends that stream as a vanished device would.
    bool endStream(const QString &reason);

    // The same for the running stream of one source, when several run.
    bool streamingFrom(const QString &sourceName) const;
    bool deliverTo(const QString &sourceName, const float *interleaved, int frames);
    bool endStreamOf(const QString &sourceName, const QString &reason);
    int runningStreams() const;

    // Makes `sink` the default and tells the listeners, on the caller's thread.
    void changeDefaultSink(const QString &sink);

    // A source with a default format, for scripts.
    static AudioSource source(const QString &name, int rate = 48000, int channels = 2, bool monitor = false);

    void prewarm() override;
    bool connectServer(QString *why = nullptr) override;
    QList<AudioSource> sources() override;
    QString defaultSourceName() override;
    QString defaultSinkName() override;
    int addDefaultSinkListener(std::function<void()> listener) override;
    void removeDefaultSinkListener(int id) override;
    std::unique_ptr<AudioCaptureStream> openStream(const StreamRequest &request, StreamCallbacks callbacks) override;

private:
    class Stream;
    friend class Stream;
    void record(const QString &entry);

    mutable std::recursive_mutex m_mutex; // held around every delivery, like the mainloop lock
    QStringList m_log;
    QList<Stream *> m_running; // oldest first
    QList<QPair<int, std::function<void()>>> m_sinkListeners;
    int m_lastListener = 0;
    Stream *find(const QString &sourceName) const;
};
