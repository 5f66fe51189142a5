#pragma once

#include <QVector>
#include <QtGlobal>

#include <array>
#include <functional>

// The one place where PC keys become the Mac virtual key codes and event-flag
// bits that stored bindings and key names use.
//
// Keys are recognised by keysym, so a binding follows the letter printed on
// the key. A key is looked up in every layout group, so "K" is found on a
// Russian-and-US keymap whichever group is active.
//
// Modifier sides: Super = Command, Alt (and ISO_Level3_Shift, AltGr) =
// Option, Control = Control, each with its left/right bit. PC keyboards
// report no Fn key: the Fn bit is raised by an XF86Fn key when the keymap has
// one, and by Right Control.
class X11KeyTable
{
public:
    // Mac event-flag bits.
    static constexpr quint64 kFn = 0x800000;
    static constexpr quint64 kCommand = 0x100000;
    static constexpr quint64 kOption = 0x80000;
    static constexpr quint64 kControl = 0x40000;
    static constexpr quint64 kShift = 0x20000;
    static constexpr quint64 kCapsLock = 0x10000;
    static constexpr quint64 kRightOption = 0x40;
    static constexpr quint64 kLeftOption = 0x20;
    static constexpr quint64 kRightCommand = 0x10;
    static constexpr quint64 kLeftCommand = 0x8;
    static constexpr quint64 kRightShift = 0x4;
    static constexpr quint64 kLeftShift = 0x2;
    static constexpr quint64 kRightControl = 0x2000;
    static constexpr quint64 kLeftControl = 0x1;

    // X core modifier state bit that stands for "any modifiers" in a grab.
    static constexpr unsigned kAnyModifier = 1u << 15;

    struct Role
    {
        int macKeyCode = -1;
        // Bits a modifier key raises while held (0 for other keys).
        quint64 flags = 0;
        // Caps Lock: toggles kCapsLock instead of raising bits while held.
        bool capsLock = false;
        bool isModifier() const { return flags != 0 || capsLock; }
        bool isKnown() const { return macKeyCode >= 0; }
    };

    // The role of one keysym; its Mac key code is -1 when the Mac keyboard
    // has no such key.
    static Role roleForKeysym(quint32 keysym);

    // keysymAt(keycode, group, level) gives the keymap's keysym, 0 for none.
    using KeysymLookup = std::function<quint32(int keycode, int group, int level)>;
    // modifierKeycodes: the keycodes of the eight core modifiers (Shift, Lock,
    // Control, Mod1..Mod5), as the server's modifier map lists them.
    void rebuild(int minKeycode, int maxKeycode, int groups, const KeysymLookup &keysymAt,
        const std::array<QVector<int>, 8> &modifierKeycodes);

    Role role(int keycode) const;
    QVector<int> keycodesFor(int macKeyCode) const;

    // Core modifier states under which a chord with this generic mask
    // matches (extra modifiers allowed), to be grabbed one by one;
    // {kAnyModifier} for mask 0. Empty when no state can express the mask,
    // e.g. the Fn bit, which no X modifier carries: such a chord is only
    // listened to.
    QVector<unsigned> grabStates(quint64 mask) const;

private:
    std::array<Role, 256> m_roles {};
    std::array<quint64, 8> m_modifierBits {};
};
