#include "Features/Meetings/Capture/MeetingCoordinator.h"

#include <QDebug>

MeetingCoordinator &MeetingCoordinator::shared()
{
    static MeetingCoordinator coordinator;
    return coordinator;
}

void MeetingCoordinator::stopAndUpload()
{
    if (m_phase.kind != Phase::Kind::recording)
        return;
    // Uploading arrives with the meeting pipeline; until then the phase only
    // shows that the stop was taken.
    setPhase(Phase::of(Phase::Kind::stopping));
}

void MeetingCoordinator::cancel() { setPhase(Phase::of(Phase::Kind::canceled)); }

void MeetingCoordinator::setPhase(const Phase &phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged(m_phase);
}

void MeetingCoordinator::begin()
{
    qInfo("[Talvona] MeetingCoordinator.begin: call recording is not available in this version");
}

void MeetingCoordinator::resumeBackgroundPollingIfNeeded()
{
    // No meeting is ever in flight before the meeting pipeline exists.
}
