#pragma once

#include "Platform/Input/KeyEvent.h"

#include <QObject>
#include <QString>

#include <memory>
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

    // The process-wide source: X11 unless another was installed before first
    // use (see Platform/Seam.h). It goes with the application object, so that
    // its socket notifier never outlives the event loop.
    static KeyEventSource &shared();
    static void install(std::unique_ptr<KeyEventSource> source);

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
