#pragma once

#include <QMetaType>
#include <QtGlobal>

// One keyboard event as the hotkey code sees it: the Mac virtual key code and
// the Mac event-flag bits that stored bindings use, whatever the platform
// reported. Modifier keys arrive as FlagsChanged, all others as KeyDown/KeyUp.
struct KeyEvent
{
    enum class Type { KeyDown, KeyUp, FlagsChanged };

    Type type = Type::KeyDown;
    int keyCode = -1;
    // Modifiers held after this event (generic and side bits, Caps Lock state).
    quint64 flags = 0;
    // A key-down of a key that was already down (auto-repeat).
    bool isRepeat = false;
    // The display server's time stamp of the event in milliseconds; 0 when unknown.
    quint32 serverTime = 0;
};

Q_DECLARE_METATYPE(KeyEvent)
