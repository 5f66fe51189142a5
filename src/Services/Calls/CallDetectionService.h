#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class MicActivityMonitor;
class PipelineCoordinator;
class RunningApps;

// Decides when to offer recording a call: the default microphone is busy
// (MicActivityMonitor), a known call application runs or a known browser is
// in front, the program is not recording by itself, and no offer was made
// for this call yet nor in the last 90 s. Muted applications are skipped.
// It shows nothing itself; it asks its owner through onShowBanner and
// onHideBanner.
//
// Timeline of a call: the microphone turns busy and a session opens; 2.5 s
// later (every trigger restarts the wait) the session is evaluated and at
// most one offer made; after the microphone has been free for 8 s the
// session closes and any banner is hidden. Launching or bringing forward a
// call application allows a new offer within the session. Main thread only.
class CallDetectionService : public QObject
{
    Q_OBJECT

public:
    enum class Confidence {
        high, // a known call application runs
        low, // a known browser is in front
    };

    enum class Timer { eval, endSession };

    // Time as the service sees it; tests drive their own.
    class Clock
    {
    public:
        virtual ~Clock() = default;
        // Monotonic milliseconds.
        virtual qint64 nowMs() const = 0;
        // One-shot: calls `fire` after `delayMs`, replacing that timer's pending call.
        virtual void startTimer(Timer timer, int delayMs, std::function<void()> fire) = 0;
        virtual void stopTimer(Timer timer) = 0;
    };

    static constexpr int evalDebounceMs = 2500;
    static constexpr int ownCaptureCooldownMs = 4000;
    static constexpr int callEndDebounceMs = 8000;
    static constexpr int globalCooldownMs = 90000;

    // The dictation pipeline's recorder counts as the program's own capture.
    CallDetectionService(MicActivityMonitor &mic, PipelineCoordinator &pipeline, QObject *parent = nullptr);
    // Without a pipeline: `dictationRecording` tells whether a dictation
    // records (empty: never), `apps` defaults to RunningApps::shared() and
    // `clock` to the system's.
    CallDetectionService(MicActivityMonitor &mic, std::function<bool()> dictationRecording, RunningApps *apps = nullptr,
        std::unique_ptr<Clock> clock = nullptr, QObject *parent = nullptr);
    ~CallDetectionService() override;

    std::function<void(const QString &appName, Confidence confidence)> onShowBanner;
    std::function<void()> onHideBanner;

    // Set by the owner, who calls ownCaptureMaybeChanged() whenever an answer
    // may have changed (and once after setting them).
    // Whether the program records by itself apart from dictation: the call
    // recording flow between its start and its end, the call recorder, the
    // dictaphone. Empty: never.
    std::function<bool()> isAppCapturing;
    // Whether the call-recording flow rests (idle or cancelled), so that no
    // result or sheet of it is on screen. Empty: always.
    std::function<bool()> isCallFlowAtRest;

    void ownCaptureMaybeChanged();

    // The current offer is answered (hidden, muted or timed out): no further
    // offer during this call unless a call application comes forward.
    void dismiss();

private:
    void subscribe();
    void micChanged(bool inUse);
    void appLaunchedOrActivated(const QString &shownName);
    void scheduleEval();
    void evaluate();
    void present(const QString &app, Confidence confidence);
    bool ownCaptureActive() const;
    QStringList runningAppNames() const;
    QString frontmostAppName() const;

    MicActivityMonitor &m_mic;
    RunningApps &m_apps;
    std::function<bool()> m_dictationRecording;
    std::unique_ptr<Clock> m_clock;

    std::optional<bool> m_lastMic; // for dropping repeated reports
    std::optional<qint64> m_lastOwnCaptureEndedAt;
    bool m_wasOwnCaptureActive = false;
    std::optional<qint64> m_lastPromptedAt;
    bool m_promptedThisSession = false;
    bool m_sessionActive = false;
};
