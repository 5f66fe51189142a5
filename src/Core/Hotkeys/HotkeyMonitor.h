#pragma once

#include "Platform/Input/KeyEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class KeyEventSource;

// Watches the whole session for one global hotkey and turns it into onPress
// and onRelease on the main thread. The binding is read from the settings at
// every key-down and modifier change, so a new choice works from the next key
// event. A matched chord is swallowed so the focused window never sees it;
// modifier-only bindings are only listened to.
class HotkeyMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool isHotkeyDown READ isHotkeyDown NOTIFY isHotkeyDownChanged)

public:
    struct Binding
    {
        // -1: a binding of modifiers alone (nothing bound when mask is 0 too).
        int keyCode = -1;
        quint64 mask = 0;
        bool operator==(const Binding &) const = default;
    };

    enum class Disposition { Pass, Swallow };

    // Empty prefix: the dictation hotkey ("hotkey", default "fn"); otherwise
    // prefix + "Hotkey" and friends, default "none". `source` defaults to the
    // shared key event source.
    explicit HotkeyMonitor(
        const QString &defaultsPrefix = QString(), KeyEventSource *source = nullptr, QObject *parent = nullptr);
    ~HotkeyMonitor() override;

    std::function<void()> onPress;
    std::function<void()> onRelease;

    void start();
    void ensureEnabled();
    Binding currentBinding() const;

    bool isActive() const { return m_isActive; }
    bool isHotkeyDown() const { return m_isHotkeyDown; }

    QString keyName() const { return m_keyName; }
    QString customKeyCodeName() const { return m_customKeyCodeName; }
    QString customMaskName() const { return m_customMaskName; }
    QString defaultBinding() const { return m_defaultBinding; }

    // Decides one event: whether it belongs to the binding, what to deliver,
    // and whether the focused window may see it.
    Disposition handleEvent(const KeyEvent &event);

    // While a hotkey is being captured in the settings, no monitor acts on
    // keys and none holds a grab: the key being chosen must reach the capture
    // and must not start a dictation. Pauses nest; a monitor that was holding
    // its hotkey down is released. Main thread only.
    static void pauseAll();
    static void resumeAll();
    static bool isPaused();

Q_SIGNALS:
    void isActiveChanged();
    void isHotkeyDownChanged();

private:
    void schedulePress();
    void scheduleRelease();
    void deliverPress();
    void deliverRelease();
    void scheduleActive(bool active);
    void syncGrab(const Binding &binding);
    void applyPause(bool paused);

    // The shared source goes with the application object; a monitor may
    // outlive it at exit.
    QPointer<KeyEventSource> m_source;
    QString m_keyName;
    QString m_customKeyCodeName;
    QString m_customMaskName;
    QString m_defaultBinding;
    bool m_isActive = false;
    bool m_isHotkeyDown = false;
    bool m_sourceStarted = false;
    bool m_isDown = false;
    int m_activeChordKeyCode = -1;
};
