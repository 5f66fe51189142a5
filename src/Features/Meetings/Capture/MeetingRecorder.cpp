#include "Features/Meetings/Capture/MeetingRecorder.h"

#include <cmath>

MeetingRecorder::MeetingRecorder(QObject *parent)
    : QObject(parent)
{
}

void MeetingRecorder::setElapsed(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    if (seconds == m_elapsed)
        return;
    m_elapsed = seconds;
    Q_EMIT elapsedChanged(m_elapsed);
}
