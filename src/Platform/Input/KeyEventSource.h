#pragma once

#include "Platform/Input/KeyEvent.h"

#include <QObject>
#include <QString>
#include <optional>

// Global keyboard events of the whole session, delivered on the main thread.
// Besides listening, a source can swallow chords: a key with modifiers that
// the focused application must not see. Each owner (a hotkey monitor) holds
// at most one chord; modifier-only bindings are never swallowed.
class KeyEventSource : public QObject
{
    Q_OBJECT

public:
    struct Chord
    {
        int keyCode = -1;
        // Generic modifier bits that must be held; 0 means any modifiers.
        quint64 mask = 0;
        bool operator==(const Chord &) const = default;
    };

    // The process-wide source, created on first use. Tests install a fake
    // with install() before the first call.
    static KeyEventSource &shared();
    // Takes ownership. Only before the first shared().
    static void install(KeyEventSource *source);

    using QObject::QObject;
    ~KeyEventSource() override = default;

    // Starts listening; does nothing when already listening. False when the
    // session offers no global key events (see unavailableReason()).
    virtual bool start() = 0;
    // True once started and still receiving events.
    virtual bool isListening() const = 0;
    // Brings back a source that was started and has stopped receiving
    // events. False when that is not possible now.
    virtual bool reenable() = 0;
    virtual QString unavailableReason() const = 0;

    // Swallow `chord` for `owner` from now on; std::nullopt stops it.
    virtual void setGrab(const void *owner, std::optional<Chord> chord) = 0;

Q_SIGNALS:
    void keyEvent(const KeyEvent &event);
};
