/*
 * Watches a running call recording with two timers from the injected clock: a check timer that
 * opens a question, and a grace timer that ends the recording if the question goes unanswered.
 * recordingStarted schedules the first check. When it fires, presentPrompt opens the question and
 * starts the grace timer. confirmStillGoing closes the question and schedules the next check,
 * while graceExpired and endNow both go through stopRecording. stopRecording clears every timer
 * and the question before calling the stop-and-upload callback.
 */
#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"

#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"

#include <cmath>

namespace {

double secondsSetting(const char *key, double fallback)
{
    // Zero, negative, absent or unreadable: the default.
    const double value = UserDefaults::doubleValue(QString::fromLatin1(key), 0);
    // The read defaults to 0, so an absent key falls back; infinity passes the "> 0" test but
    // fails isfinite, and NaN fails both. For example, -5 gives 3600 for the interval.
    return value > 0 && std::isfinite(value) ? value : fallback;
}

std::chrono::milliseconds toMs(double seconds)
{
    // Far beyond any meeting; keeps the product within qint64.
    const double capped = std::min(seconds, 1e12);
    // For example, 180 s becomes 180000 ms; the cap's 1e12 s gives 1e15 ms, far inside qint64.
    return std::chrono::milliseconds(qint64(std::llround(capped * 1000)));
}

} // namespace

MeetingHeartbeatMonitor::MeetingHeartbeatMonitor(QObject *parent)
    : MeetingHeartbeatMonitor(Options {}, parent)
{
}

MeetingHeartbeatMonitor::MeetingHeartbeatMonitor(Options options, QObject *parent)
    : QObject(parent)
    , m_clock(options.clock ? *options.clock : MeetingClock::system())
    , m_stopAndUpload(std::move(options.stopAndUpload))
{
    // The shared coordinator is looked up when the callback runs, not at construction.
    if (!m_stopAndUpload)
        m_stopAndUpload = [] { MeetingCoordinator::shared().stopAndUpload(); };
}

MeetingHeartbeatMonitor::~MeetingHeartbeatMonitor() = default;

double MeetingHeartbeatMonitor::intervalSeconds()
{
    return secondsSetting("meetingHeartbeatIntervalSec", defaultIntervalSeconds);
}

double MeetingHeartbeatMonitor::graceSeconds()
{
    return secondsSetting("meetingHeartbeatGraceSec", defaultGraceSeconds);
}

void MeetingHeartbeatMonitor::recordingStarted()
{
    // The m_recording guard keeps a repeated start from restarting the interval or resetting the
    // question count.
    if (!AppSettings::shared().meetingHeartbeatEnabled() || m_recording)
        return;
    m_recording = true;
    m_checkNumber = 0;
    scheduleNextCheck();
}

void MeetingHeartbeatMonitor::scheduleNextCheck()
{
    // The interval is read again at each scheduling, so a changed setting applies from the next
    // check; the callback drops its own handle first.
    m_checkTimer = m_clock.schedule(toMs(intervalSeconds()), [this] {
        m_checkTimer.reset();
        presentPrompt();
    });
}

void MeetingHeartbeatMonitor::recordingStopped()
{
    m_recording = false;
    m_checkTimer.reset();
    m_graceTimer.reset();
    if (m_prompt) {
        m_prompt.reset();
        Q_EMIT promptChanged();
    }
}

void MeetingHeartbeatMonitor::confirmStillGoing()
{
    if (!m_prompt)
        return;
    m_graceTimer.reset();
    m_prompt.reset();
    Q_EMIT promptChanged();
    // After a stop, answering only closes the question; no check is scheduled.
    if (m_recording)
        scheduleNextCheck();
}

void MeetingHeartbeatMonitor::endNow()
{
    if (!m_recording)
        return;
    stopRecording();
}

void MeetingHeartbeatMonitor::presentPrompt()
{
    if (!m_recording || m_prompt)
        return;
    // The count rises only for questions actually shown, so the first one is 1.
    ++m_checkNumber;
    const double grace = graceSeconds();
    const auto graceMs = toMs(grace);
    // The deadline uses the same rounded milliseconds as the grace timer, so both agree: a grace
    // of 180 gives now + 180000 ms.
    m_prompt = Prompt { m_clock.now().addMSecs(graceMs.count()), grace, m_checkNumber };
    m_graceTimer = m_clock.schedule(graceMs, [this] { graceExpired(); });
    Q_EMIT promptChanged();
}

void MeetingHeartbeatMonitor::graceExpired()
{
    m_graceTimer.reset();
    if (m_recording)
        stopRecording();
}

void MeetingHeartbeatMonitor::stopRecording()
{
    // The monitor is idle before the callback runs, so a callback that calls back in finds nothing
    // recording.
    recordingStopped();
    m_stopAndUpload();
}
