#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"

DictaphoneCoordinator &DictaphoneCoordinator::shared()
{
    static DictaphoneCoordinator coordinator;
    return coordinator;
}

void DictaphoneCoordinator::stopAndUpload()
{
    if (m_phase.kind != Phase::Kind::recording)
        return;
    setPhase(Phase::of(Phase::Kind::stopping));
}

void DictaphoneCoordinator::cancel()
{
    setActiveSource(std::nullopt);
    setPhase(Phase::of(Phase::Kind::canceled));
}

void DictaphoneCoordinator::setPhase(const Phase &phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged(m_phase);
}

void DictaphoneCoordinator::setActiveSource(std::optional<MeetingSource> source)
{
    if (source == m_activeSource)
        return;
    m_activeSource = source;
    Q_EMIT activeSourceChanged();
}

void DictaphoneCoordinator::toggleVoiceNote()
{
    if (m_phase.kind == Phase::Kind::recording) {
        stopAndUpload();
        return;
    }
    qInfo("[Talvona] DictaphoneCoordinator: voice notes are not available in this version");
}

void DictaphoneCoordinator::toggleInPerson()
{
    if (m_phase.kind == Phase::Kind::recording) {
        stopAndUpload();
        return;
    }
    qInfo("[Talvona] DictaphoneCoordinator: in-person recording is not available in this version");
}
