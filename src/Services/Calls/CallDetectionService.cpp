/*
 * Implements the call-offer decision. Microphone reports and window launches or activations feed a
 * debounced evaluation, and a separate debounce closes the session once the microphone stays free.
 * All waiting goes through the Clock's two one-shot timers, eval and endSession, which restart on
 * every start, so repeated triggers only push the evaluation back. evaluate() runs a fixed series
 * of gates, then offers the first unmuted running call application with high confidence, else a
 * frontmost browser with low confidence.
 */
#include "Services/Calls/CallDetectionService.h"

#include "Core/Audio/AudioRecorder.h"
#include "Platform/Windows/RunningApps.h"
#include "Services/Calls/CallAppNames.h"
#include "Services/Calls/MicActivityMonitor.h"
#include "Services/Dictation/PipelineCoordinator.h"
#include "Storage/Settings/AppSettings.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

// Production clock: an elapsed timer for time and two single-shot precise QTimers indexed by the
// Timer enum.
class SystemClock : public CallDetectionService::Clock
{
public:
    SystemClock()
    {
        m_elapsed.start();
        for (QTimer &t : m_timers) {
            t.setSingleShot(true);
            t.setTimerType(Qt::PreciseTimer);
        }
    }

    qint64 nowMs() const override { return m_elapsed.elapsed(); }

    void startTimer(CallDetectionService::Timer timer, int delayMs, std::function<void()> fire) override
    {
        // Indexing by int(timer) relies on Timer having exactly the values 0 and 1, matching the
        // two-element array.
        QTimer &t = m_timers[int(timer)];
        t.stop();
        // Dropping the old connection first keeps a restarted timer from firing the previous
        // callback as well as the new one.
        QObject::disconnect(&t, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(&t, &QTimer::timeout, std::move(fire));
        t.start(delayMs);
    }

    void stopTimer(CallDetectionService::Timer timer) override { m_timers[int(timer)].stop(); }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timers[2];
};

// The shown name of a window's application: its class, else its instance.
QString shownName(const AppWindowClass &app)
{
    // Class first, instance second; empty when neither is in the table.
    const QString byClass = CallAppNames::displayName(app.className);
    return byClass.isEmpty() ? CallAppNames::displayName(app.instance) : byClass;
}

} // namespace

// Delegates without apps or clock, so the shared RunningApps and a SystemClock are used; the
// connection below lets recorder changes hide a banner or start the capture cooldown.
CallDetectionService::CallDetectionService(MicActivityMonitor &mic, PipelineCoordinator &pipeline, QObject *parent)
    : CallDetectionService(
        mic, [&pipeline] { return pipeline.recorder().isRecording(); }, nullptr, nullptr, parent)
{
    connect(
        &pipeline.recorder(), &AudioRecorder::isRecordingChanged, this, &CallDetectionService::ownCaptureMaybeChanged);
}

CallDetectionService::CallDetectionService(MicActivityMonitor &mic, std::function<bool()> dictationRecording,
    RunningApps *apps, std::unique_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_mic(mic)
    , m_apps(apps ? *apps : RunningApps::shared())
    , m_dictationRecording(std::move(dictationRecording))
    , m_clock(clock ? std::move(clock) : std::make_unique<SystemClock>())
{
    // Seeds the edge detection in ownCaptureMaybeChanged, which records an end time only on a
    // true-to-false change.
    m_wasOwnCaptureActive = ownCaptureActive();
    subscribe();
}

CallDetectionService::~CallDetectionService()
{
    // Stops pending timers so no callback that captures this runs after destruction.
    m_clock->stopTimer(Timer::eval);
    m_clock->stopTimer(Timer::endSession);
}

void CallDetectionService::subscribe()
{
    connect(&m_mic, &MicActivityMonitor::micInUseChanged, this, [this](bool inUse) {
        // The monitor emits on every report; equal values are dropped here so they do not restart
        // the eval debounce.
        if (m_lastMic == inUse)
            return;
        m_lastMic = inUse;
        micChanged(inUse);
    });
    // Launch and activation are handled alike; names that are not call applications are ignored
    // further on.
    auto onApp = [this](const AppWindowClass &app) { appLaunchedOrActivated(shownName(app)); };
    connect(&m_apps, &RunningApps::launched, this, onApp);
    connect(&m_apps, &RunningApps::activated, this, onApp);
    m_apps.start();

    // The current state counts as the first report: a call already under
    // way at start-up is offered like any other.
    m_lastMic = m_mic.micInUse();
    // Calls micChanged directly, bypassing the repeat filter, so a free microphone at start-up
    // arms endSession like any release.
    micChanged(*m_lastMic);
    ownCaptureMaybeChanged();
}

bool CallDetectionService::ownCaptureActive() const
{
    return (m_dictationRecording && m_dictationRecording()) || (isAppCapturing && isAppCapturing());
}

void CallDetectionService::micChanged(bool inUse)
{
    if (inUse) {
        // A busy report cancels a pending close, so gaps shorter than callEndDebounceMs keep one
        // session and its prompted flag.
        m_clock->stopTimer(Timer::endSession);
        if (!m_sessionActive) {
            m_sessionActive = true;
            // Reset only when a session opens; repeated busy reports within it keep the flag.
            m_promptedThisSession = false;
        }
        scheduleEval();
        return;
    }
    m_clock->stopTimer(Timer::eval);
    m_clock->startTimer(Timer::endSession, callEndDebounceMs, [this] {
        // The live state is checked again at fire time, in case the microphone is busy without a
        // busy report having stopped this timer.
        if (m_mic.micInUse())
            return; // busy again: the busy branch carries on
        m_sessionActive = false;
        m_promptedThisSession = false;
        if (onHideBanner)
            onHideBanner();
    });
}

void CallDetectionService::ownCaptureMaybeChanged()
{
    // Only the true-to-false edge stamps m_lastOwnCaptureEndedAt, which evaluate compares with
    // ownCaptureCooldownMs.
    const bool active = ownCaptureActive();
    if (!active) {
        if (m_wasOwnCaptureActive) {
            m_lastOwnCaptureEndedAt = m_clock->nowMs();
            m_wasOwnCaptureActive = false;
        }
        return;
    }
    // Recording by itself: any banner goes at once, and no offer is pending.
    m_wasOwnCaptureActive = true;
    m_clock->stopTimer(Timer::eval);
    if (onHideBanner)
        onHideBanner();
}

void CallDetectionService::appLaunchedOrActivated(const QString &name)
{
    // Browsers never reopen offers; clearing the flag while the microphone is free still matters
    // during the endSession debounce.
    if (name.isEmpty() || !CallAppNames::nativeCallApps().contains(name))
        return;
    m_promptedThisSession = false;
    if (m_mic.micInUse())
        scheduleEval();
}

void CallDetectionService::scheduleEval()
{
    // Each call restarts the wait: a busy report at 0 ms and an activation at 2000 ms evaluate
    // once, at 4500 ms.
    m_clock->startTimer(Timer::eval, evalDebounceMs, [this] { evaluate(); });
}

void CallDetectionService::evaluate()
{
    if (!AppSettings::shared().callDetectionEnabled())
        return;
    if (!m_mic.micInUse())
        return;
    if (m_promptedThisSession)
        return;
    if (isCallFlowAtRest && !isCallFlowAtRest())
        return;
    if (ownCaptureActive())
        return;
    const qint64 now = m_clock->nowMs();
    // Inside the capture cooldown the evaluation is retried, not dropped: capture ended at 10000
    // ms and now is 12000 ms, so the retry at 14500 ms passes (4500 ≥ 4000).
    if (m_lastOwnCaptureEndedAt && now - *m_lastOwnCaptureEndedAt < ownCaptureCooldownMs) {
        scheduleEval();
        return;
    }
    // The global cooldown drops the evaluation outright; nothing retries until a new trigger.
    if (m_lastPromptedAt && now - *m_lastPromptedAt < globalCooldownMs)
        return;

    const QSet<QString> muted = AppSettings::shared().callDetectionMutedApps();
    // The order from runningAppNames decides which application is named: microphone clients before
    // programs that merely have a window.
    for (const QString &name : runningAppNames()) {
        if (CallAppNames::nativeCallApps().contains(name) && !muted.contains(name)) {
            present(name, Confidence::high);
            return;
        }
    }
    const QString front = frontmostAppName();
    // Reached only when no unmuted call application was found above.
    if (!front.isEmpty() && CallAppNames::browsers().contains(front) && !muted.contains(front))
        present(front, Confidence::low);
}

// The programs recording from the microphone come first, then those with a
// window, each under its shown name; unknown ones are left out.
QStringList CallDetectionService::runningAppNames() const
{
    QStringList names;
    auto add = [&names](const QString &name) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    for (const auto &client : m_mic.activity().clients) {
        const QString byName = CallAppNames::displayName(client.applicationName);
        // applicationName first, the executable as fallback, each through displayName.
        add(byName.isEmpty() ? CallAppNames::displayName(client.processBinary) : byName);
    }
    for (const auto &app : m_apps.current().running)
        add(shownName(app));
    return names;
}

QString CallDetectionService::frontmostAppName() const
{
    const auto front = m_apps.current().frontmost;
    return front ? shownName(*front) : QString();
}

void CallDetectionService::present(const QString &app, Confidence confidence)
{
    // Blocks further offers until the session closes or a call application is launched or
    // activated.
    m_promptedThisSession = true;
    m_lastPromptedAt = m_clock->nowMs();
    if (onShowBanner)
        onShowBanner(app, confidence);
}

void CallDetectionService::dismiss()
{
    // Same flag as present, but m_lastPromptedAt is left alone, so dismissing does not start the
    // global cooldown.
    m_promptedThisSession = true;
    if (onHideBanner)
        onHideBanner();
}
