#pragma once

#include "Features/Meetings/Capture/MeetingRecorderError.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AudioCapture;
class MeetingCaptureSession;

// What a job run off the interface thread ended with.
struct JobResult
{
    std::exception_ptr error;
};

// Records one meeting at a time into an AAC .m4a at 16 kHz:
// - stereo ("stereo" layout, calls): channel 0 the microphone (the chosen
//   one, else the default input), channel 1 what the default sink plays
//   (its monitor), 64 kbit/s;
// - mono ("mono" layout, voice notes and in-person meetings): the
//   microphone alone, 48 kbit/s.
// The caller names the file. While recording, the file is fragmented MPEG-4,
// synced to the disk every 2 s; stop() and recoverInterrupted() remux it into
// a standard .m4a. Quitting while recording completes the file (finishNow()).
//
// Channel 1 follows the default sink when it changes mid-call.
//
// A source that vanishes mid-recording: in stereo its channel continues as
// silence and the recording goes on; in mono the file keeps what was
// captured and the recording waits for stop(). Either way sourceLost() says so.
//
// Main thread only. Every sound-server round trip and all disk work run on
// worker threads; start(), stop() and cancel() are awaited. Logging happens
// on the main thread only.
class MeetingRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)

public:
    enum class Layout { Stereo, Mono };

    struct State
    {
        enum class Kind { idle, preparing, recording, finalizing, failed };
        Kind kind = Kind::idle;
        QDateTime startedAt; // recording
        QString message; // failed
        bool operator==(const State &) const = default;
    };

    // Dependencies; the defaults are the real ones.
    struct Options
    {
        AudioCapture *capture = nullptr; // AudioCapture::shared()
        std::function<int64_t()> clockNs; // the clock both sides are kept on; steady clock
        double fragmentSeconds = 1.0;
        double syncSeconds = 2.0;
    };

    struct Recovery
    {
        bool ok = false;
        QString error; // for the log
        bool rewritten = false; // false: it was already a standard file
        double durationSec = 0;
        int channels = 0;
    };

    explicit MeetingRecorder(QObject *parent = nullptr);
    explicit MeetingRecorder(Options options, QObject *parent = nullptr);
    ~MeetingRecorder() override; // completes a running recording, like finishNow()

    State state() const { return m_state; }
    Layout layout() const { return m_layout; } // of the latest start
    // Seconds since the recording started, refreshed every 0.25 s; keeps its
    // last value after stop() and cancel().
    double elapsed() const { return m_elapsed; }
    void setElapsed(double seconds);
    // Input levels of the latest audio written, 0 (-60 dBFS and below) to 1.
    float micLevel() const { return m_micLevel; }
    float systemLevel() const { return m_systemLevel; }

    // Starts recording into `m4aPath` (an existing file there is replaced).
    // Returns once the capture runs. Throws MeetingRecorderError (busy,
    // canceled), AudioCaptureError or AacFileWriter::Error; after a failure
    // the recorder is idle, nothing is left running and no file is left.
    QCoro::Task<void> start(QString m4aPath, Layout layout = Layout::Stereo);
    QCoro::Task<void> startMicOnly(QString m4aPath);
    // Ends the recording, writes what is still queued, completes the file
    // and returns its path; from then on the file is the caller's. Throws
    // MeetingRecorderError (notRecording, noOutput).
    QCoro::Task<QString> stop();
    // Ends any recording and deletes the file of one that is set up or
    // running (never one stop() has handed over); back to idle. Never throws.
    QCoro::Task<void> cancel();
    // Completes a running recording at once, blocking the calling thread;
    // for quitting, when the event loop no longer runs. The file stays.
    void finishNow();

    // "stereo" or "mono", the names the meeting record stores.
    static QString layoutName(Layout layout);
    // Whether a file is left over from a recording that never completed (a
    // crash, a kill, a power loss): it is still fragmented.
    static bool needsRecovery(const QString &m4aPath);
    // Turns such a file into a standard .m4a in place and measures it; a
    // standard file is only measured. Blocking: never on the interface thread.
    static Recovery recoverInterrupted(const QString &m4aPath);
    // The same on a worker thread.
    static QCoro::Task<Recovery> recoverInterruptedAsync(QString m4aPath);

Q_SIGNALS:
    void stateChanged();
    void elapsedChanged(double elapsed);
    void levelsChanged(float mic, float system);
    // A source went away mid-recording (0 microphone, 1 system audio).
    void sourceLost(int channel, const QString &reason);
    // Writing failed (a full disk, say); the message is for the user.
    void writeFailed(const QString &message);
    // The default sink changed mid-call; channel 1 now records `source`.
    void systemSourceChanged(const QString &source);

private:
    static Recovery recoverQuietly(const QString &m4aPath);
    static void logRecovery(const QString &m4aPath, const Recovery &recovery);
    void setState(State state);
    void tick();
    std::shared_ptr<MeetingCaptureSession> makeSession(const QString &path, Layout layout, quint64 generation);

    Options m_options;
    State m_state;
    Layout m_layout = Layout::Stereo;
    double m_elapsed = 0;
    float m_micLevel = 0;
    float m_systemLevel = 0;
    QString m_outputPath; // of the recording set up or running; empty once handed over
    std::shared_ptr<MeetingCaptureSession> m_session;
    std::optional<QFuture<JobResult>> m_opening;
    quint64 m_generation = 0;
    QTimer m_ticker;
    QElapsedTimer m_clock;
};
