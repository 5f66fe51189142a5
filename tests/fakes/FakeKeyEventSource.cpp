/*
 * Records every call the program makes into a log and lets the test push key events. start and
 * reenable share one failure switch. setGrab keeps one optional chord per owner pointer and logs
 * only real changes.
 */
#include "FakeKeyEventSource.h"

bool FakeKeyEventSource::start()
{
    m_log << QStringLiteral("start");
    // On failure m_listening is left as it was, so a source that is already listening stays
    // listening.
    if (m_startFails)
        return false;
    m_listening = true;
    return true;
}

bool FakeKeyEventSource::reenable()
{
    m_log << QStringLiteral("reenable");
    if (m_startFails)
        return false;
    m_listening = true;
    return true;
}

QString FakeKeyEventSource::unavailableReason() const
{
    return m_startFails ? QStringLiteral("fake source refuses") : QString();
}

void FakeKeyEventSource::setGrab(const void *owner, std::optional<Chord> chord)
{
    const auto it = m_grabs.constFind(owner);
    const std::optional<Chord> before = it == m_grabs.constEnd() ? std::nullopt : std::optional<Chord>(*it);
    // Setting the same chord again, or clearing an owner with no grab, logs nothing. For example,
    // keyCode 40 with mask 0x60000 logs grab:40/0x60000.
    if (before == chord)
        return;
    if (chord) {
        m_grabs.insert(owner, *chord);
        m_log << QStringLiteral("grab:%1/0x%2").arg(chord->keyCode).arg(chord->mask, 0, 16);
    } else {
        m_grabs.remove(owner);
        m_log << QStringLiteral("ungrab");
    }
}

std::optional<KeyEventSource::Chord> FakeKeyEventSource::grabOf(const void *owner) const
{
    const auto it = m_grabs.constFind(owner);
    if (it == m_grabs.constEnd())
        return std::nullopt;
    return *it;
}

void FakeKeyEventSource::keyDown(int keyCode, quint64 flags, bool repeat)
{
    emitEvent({ KeyEvent::Type::KeyDown, keyCode, flags, repeat, 0 });
}

void FakeKeyEventSource::keyUp(int keyCode, quint64 flags)
{
    emitEvent({ KeyEvent::Type::KeyUp, keyCode, flags, false, 0 });
}

void FakeKeyEventSource::flagsChanged(quint64 flags, int keyCode)
{
    emitEvent({ KeyEvent::Type::FlagsChanged, keyCode, flags, false, 0 });
}
