#pragma once

#include "Core/Hotkeys/CapturedHotkey.h"
#include "Platform/Input/KeyEvent.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class KeyEventSource;

// Captures the next hotkey the user presses in one of our windows: a chord
// (a key with generic modifiers, or a function key alone) or modifiers alone,
// told apart by side. While capturing, key presses do not reach our widgets;
// Esc cancels. Main thread only.
class HotkeyRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString capturedLabel READ capturedLabel NOTIFY capturedLabelChanged)
    Q_PROPERTY(bool needsModifierHint READ needsModifierHint NOTIFY needsModifierHintChanged)

public:
    // Fn, Command, Option, Control, Shift.
    static constexpr quint64 genericModifierBits = 0x9E0000;
    // Fn, Caps Lock, right Control and the seven side bits.
    static constexpr quint64 deviceModifierBits = 0x81207F;

    // `source` defaults to the shared key event source. `ownsFocus` tells
    // whether a key event was typed into one of our windows; by default,
    // whether the application has a focused window.
    explicit HotkeyRecorder(
        KeyEventSource *source = nullptr, std::function<bool()> ownsFocus = {}, QObject *parent = nullptr);
    ~HotkeyRecorder() override;

    void start(std::function<void(const CapturedHotkey &)> onCaptured);
    void stop();

    bool isRecording() const { return m_isRecording; }
    QString capturedLabel() const { return m_capturedLabel; }
    bool needsModifierHint() const { return m_needsModifierHint; }

    // Labels in PC wording: chord modifiers joined with "+", modifier-only
    // combinations with " + ", or the mask in hex when no known bit is set.
    static QString modifierLabelForGenericMask(quint64 mask);
    static QString modifierLabelForDeviceMask(quint64 mask);

Q_SIGNALS:
    void isRecordingChanged();
    void capturedLabelChanged();
    void needsModifierHintChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleEvent(const KeyEvent &event);
    void handleFlags(quint64 flags);
    void handleKeyDown(const KeyEvent &event);
    void setCapturedLabel(const QString &label);
    void setNeedsModifierHint(bool value);
    // A key ended the capture; its press, stamped lastKeyTime by the
    // window system, may still be on its way to our widgets.
    void finish(quint32 lastKeyTime);
    void endCapture();

    KeyEventSource *m_source;
    std::function<bool()> m_ownsFocus;
    std::function<void(const CapturedHotkey &)> m_onCaptured;
    QMetaObject::Connection m_connection;
    bool m_isRecording = false;
    QString m_capturedLabel;
    bool m_needsModifierHint = false;
    quint64 m_peakDeviceMask = 0;
    bool m_sawKeyDown = false;
    // Key presses stamped up to this time are still swallowed after the
    // capture: the window system delivers them on another connection than
    // the key event source, so they may come later.
    std::optional<quint32> m_swallowUntil;
};
