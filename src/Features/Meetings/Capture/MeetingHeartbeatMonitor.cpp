#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"

MeetingHeartbeatMonitor::MeetingHeartbeatMonitor(QObject *parent)
    : QObject(parent)
{
}

void MeetingHeartbeatMonitor::recordingStarted() { m_recording = true; }

void MeetingHeartbeatMonitor::recordingStopped()
{
    m_recording = false;
    if (m_prompt) {
        m_prompt.reset();
        Q_EMIT promptChanged();
    }
}
