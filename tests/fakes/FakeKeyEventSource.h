#pragma once

#include "Platform/Input/KeyEventSource.h"

#include <QHash>
#include <QStringList>

// Test double: events are pushed by the test, and every call the program
// makes is written to one comparable log, e.g. "start;grab:40/0x60000;ungrab".
class FakeKeyEventSource : public KeyEventSource
{
    Q_OBJECT

public:
    using KeyEventSource::KeyEventSource;

    bool start() override;
    bool isListening() const override { return m_listening; }
    bool reenable() override;
    QString unavailableReason() const override;
    void setGrab(const void *owner, std::optional<Chord> chord) override;

    // Test controls.
    void setStartFails(bool fails) { m_startFails = fails; }
    // Simulates the session dropping our listener.
    void disable() { m_listening = false; }
    void emitEvent(const KeyEvent &event) { Q_EMIT keyEvent(event); }
    void keyDown(int keyCode, quint64 flags, bool repeat = false);
    void keyUp(int keyCode, quint64 flags);
    void flagsChanged(quint64 flags, int keyCode = -1);

    QString log() const { return m_log.join(QLatin1Char(';')); }
    void clearLog() { m_log.clear(); }
    // The chord currently swallowed for `owner`, if any.
    std::optional<Chord> grabOf(const void *owner) const;

private:
    bool m_startFails = false;
    bool m_listening = false;
    QStringList m_log;
    QHash<const void *, Chord> m_grabs;
};
