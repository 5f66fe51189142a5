#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"

#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"

#include <cmath>

namespace {
constexpr double kDefaultGraceSeconds = 180;
}

MeetingHeartbeatMonitor::MeetingHeartbeatMonitor(QObject *parent)
    : QObject(parent)
{
}

void MeetingHeartbeatMonitor::recordingStarted()
{
    if (!AppSettings::shared().meetingHeartbeatEnabled() || m_recording)
        return;
    m_recording = true;
    m_checkNumber = 0;
}

void MeetingHeartbeatMonitor::recordingStopped()
{
    m_recording = false;
    if (m_prompt) {
        m_prompt.reset();
        Q_EMIT promptChanged();
    }
}

void MeetingHeartbeatMonitor::confirmStillGoing()
{
    if (!m_prompt)
        return;
    m_prompt.reset();
    Q_EMIT promptChanged();
}

void MeetingHeartbeatMonitor::endNow()
{
    if (!m_recording)
        return;
    recordingStopped();
    MeetingCoordinator::shared().stopAndUpload();
}

void MeetingHeartbeatMonitor::presentPrompt()
{
    if (!m_recording || m_prompt)
        return;
    ++m_checkNumber;
    // Zero, negative, absent or unreadable: the default.
    double grace = UserDefaults::doubleValue(QStringLiteral("meetingHeartbeatGraceSec"), 0);
    if (!(grace > 0) || !std::isfinite(grace))
        grace = kDefaultGraceSeconds;
    m_prompt = Prompt { QDateTime::currentDateTimeUtc().addMSecs(qint64(grace * 1000)), grace, m_checkNumber };
    Q_EMIT promptChanged();
}
