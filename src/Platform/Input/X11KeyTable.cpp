/*
 * Turns keymap keysyms into Mac key codes and event-flag bits, and works out which X core modifier
 * states can express a Mac modifier mask. roleForKeysym tries Caps Lock, then the modifier list,
 * then the key list. rebuild applies it to each keycode in range and then ORs the generic flags of
 * each core modifier's keycodes into eight masks. role and keycodesFor read the per-keycode roles
 * and grabStates reads the modifier masks, so all three need rebuild to have run with the current
 * keymap; before that every role is unknown and every mask is zero.
 */
#include "Platform/Input/X11KeyTable.h"

#include <QHash>

#include <X11/keysym.h>

namespace {

// One keysym with the Mac key code it stands for.
struct KeysymCode
{
    quint32 keysym;
    int macKeyCode;
};

// Keysym -> Mac virtual key code (the positions of the Mac ANSI keyboard).
// PC-only keys (Insert, Print, Pause, Menu, Scroll Lock, Num Lock) have no
// Mac counterpart and cannot be part of a hotkey; nor can media keys, which
// the Mac reports as system events rather than key presses.
constexpr KeysymCode kKeys[] = {
    { XK_a, 0 },
    { XK_s, 1 },
    { XK_d, 2 },
    { XK_f, 3 },
    { XK_h, 4 },
    { XK_g, 5 },
    { XK_z, 6 },
    { XK_x, 7 },
    { XK_c, 8 },
    { XK_v, 9 },
    { XK_less, 10 },
    { XK_b, 11 },
    { XK_q, 12 },
    { XK_w, 13 },
    { XK_e, 14 },
    { XK_r, 15 },
    { XK_y, 16 },
    { XK_t, 17 },
    { XK_1, 18 },
    { XK_2, 19 },
    { XK_3, 20 },
    { XK_4, 21 },
    { XK_6, 22 },
    { XK_5, 23 },
    { XK_equal, 24 },
    { XK_9, 25 },
    { XK_7, 26 },
    { XK_minus, 27 },
    { XK_8, 28 },
    { XK_0, 29 },
    { XK_bracketright, 30 },
    { XK_o, 31 },
    { XK_u, 32 },
    { XK_bracketleft, 33 },
    { XK_i, 34 },
    { XK_p, 35 },
    { XK_Return, 36 },
    { XK_l, 37 },
    { XK_j, 38 },
    { XK_apostrophe, 39 },
    { XK_k, 40 },
    { XK_semicolon, 41 },
    { XK_backslash, 42 },
    { XK_comma, 43 },
    { XK_slash, 44 },
    { XK_n, 45 },
    { XK_m, 46 },
    { XK_period, 47 },
    { XK_Tab, 48 },
    { XK_space, 49 },
    { XK_grave, 50 },
    { XK_BackSpace, 51 },
    { XK_Escape, 53 },
    { XK_F17, 64 },
    { XK_KP_Decimal, 65 },
    { XK_KP_Multiply, 67 },
    { XK_KP_Add, 69 },
    { XK_Clear, 71 },
    { XK_KP_Divide, 75 },
    { XK_KP_Enter, 76 },
    { XK_KP_Subtract, 78 },
    { XK_F18, 79 },
    { XK_F19, 80 },
    { XK_KP_Equal, 81 },
    { XK_KP_0, 82 },
    { XK_KP_1, 83 },
    { XK_KP_2, 84 },
    { XK_KP_3, 85 },
    { XK_KP_4, 86 },
    { XK_KP_5, 87 },
    { XK_KP_6, 88 },
    { XK_KP_7, 89 },
    { XK_F20, 90 },
    { XK_KP_8, 91 },
    { XK_KP_9, 92 },
    { XK_F5, 96 },
    { XK_F6, 97 },
    { XK_F7, 98 },
    { XK_F3, 99 },
    { XK_F8, 100 },
    { XK_F9, 101 },
    { XK_F11, 103 },
    { XK_F13, 105 },
    { XK_F16, 106 },
    { XK_F14, 107 },
    { XK_F10, 109 },
    { XK_F12, 111 },
    { XK_F15, 113 },
    { XK_Home, 115 },
    { XK_Prior, 116 },
    { XK_Delete, 117 },
    { XK_F4, 118 },
    { XK_End, 119 },
    { XK_F2, 120 },
    { XK_Next, 121 },
    { XK_F1, 122 },
    { XK_Left, 123 },
    { XK_Right, 124 },
    { XK_Down, 125 },
    { XK_Up, 126 },
};

// A modifier keysym with its Mac key code and the bits it raises: the generic bit plus, except for
// the Fn key, a side bit.
struct KeysymModifier
{
    quint32 keysym;
    int macKeyCode;
    quint64 flags;
};

using T = X11KeyTable;
// XF86XK_Fn; its header undefines the macro that spells it.
constexpr quint32 kXF86Fn = 0x10081000 + 0x1D0;

// Several keysyms may share one Mac key: Alt_L and Meta_L both give 58 with left Option, so
// keymaps that use either name behave alike.
constexpr KeysymModifier kModifiers[] = {
    { XK_Shift_L, 56, T::kShift | T::kLeftShift },
    { XK_Shift_R, 60, T::kShift | T::kRightShift },
    { XK_Control_L, 59, T::kControl | T::kLeftControl },
    // Right Control also carries the Fn role.
    { XK_Control_R, 62, T::kControl | T::kRightControl | T::kFn },
    { XK_Alt_L, 58, T::kOption | T::kLeftOption },
    { XK_Meta_L, 58, T::kOption | T::kLeftOption },
    { XK_Alt_R, 61, T::kOption | T::kRightOption },
    { XK_Meta_R, 61, T::kOption | T::kRightOption },
    { XK_ISO_Level3_Shift, 61, T::kOption | T::kRightOption },
    { XK_Super_L, 55, T::kCommand | T::kLeftCommand },
    { XK_Super_R, 54, T::kCommand | T::kRightCommand },
    { kXF86Fn, 63, T::kFn },
};

constexpr int kCapsLockMacKeyCode = 57;

// Built from kKeys on the first call and kept for the process; insert() replaces, so a keysym
// listed twice would keep its last code.
const QHash<quint32, int> &keyCodes()
{
    static const QHash<quint32, int> table = [] {
        QHash<quint32, int> t;
        for (const auto &k : kKeys)
            t.insert(k.keysym, k.macKeyCode);
        return t;
    }();
    return table;
}

} // namespace

// Caps Lock is checked first, then the modifiers in list order (the first match wins), and only
// then the plain keys.
X11KeyTable::Role X11KeyTable::roleForKeysym(quint32 keysym)
{
    if (keysym == XK_Caps_Lock)
        return { kCapsLockMacKeyCode, 0, true };
    for (const auto &m : kModifiers) {
        if (m.keysym == keysym)
            return { m.macKeyCode, m.flags, false };
    }
    // Letters are listed in lower case; a keymap may give the capital first.
    quint32 lower = keysym;
    // For example XK_K becomes XK_k and so gets code 40.
    if (keysym >= XK_A && keysym <= XK_Z)
        lower = keysym - XK_A + XK_a;
    // value(..., -1) makes an unlisted keysym come back with macKeyCode -1, so isKnown() is false.
    return { keyCodes().value(lower, -1), 0, false };
}

// Both tables are cleared first, so a keycode the new keymap no longer covers does not keep its
// old role; keycodes are clamped to 0..255 to stay inside the arrays.
void X11KeyTable::rebuild(int minKeycode, int maxKeycode, int groups, const KeysymLookup &keysymAt,
    const std::array<QVector<int>, 8> &modifierKeycodes)
{
    m_roles.fill(Role {});
    m_modifierBits.fill(0);
    for (int kc = qMax(minKeycode, 0); kc <= qMin(maxKeycode, 255); ++kc) {
        // First the base level of each group, then the shifted one: keypad
        // digits sit on the second level while Num Lock is off.
        for (int level = 0; level < 2 && !m_roles[kc].isKnown(); ++level) {
            for (int group = 0; group < groups; ++group) {
                const quint32 keysym = keysymAt(kc, group, level);
                // 0 means the keymap has no keysym at this keycode, group and level.
                if (keysym == 0)
                    continue;
                const Role r = roleForKeysym(keysym);
                if (r.isKnown()) {
                    m_roles[kc] = r;
                    break;
                }
            }
        }
    }
    // Only the generic bits survive here: a core modifier bit cannot tell left from right, and Fn
    // has no X modifier. Index 0 is Shift, 1 Lock, 2 Control and 3..7 Mod1..Mod5, so an Alt_L
    // keycode listed under Mod1 makes m_modifierBits[3] hold kOption.
    for (int mod = 0; mod < 8; ++mod) {
        for (int kc : modifierKeycodes[mod]) {
            if (kc >= 0 && kc < 256)
                m_modifierBits[mod] |= m_roles[kc].flags & (kCommand | kOption | kControl | kShift);
        }
    }
}

X11KeyTable::Role X11KeyTable::role(int keycode) const
{
    // Keycodes outside the array give the default, unknown role.
    if (keycode < 0 || keycode > 255)
        return {};
    return m_roles[keycode];
}

// Returns every non-modifier keycode with this Mac code, which may be several; a negative code or
// one no keycode has gives an empty list.
QVector<int> X11KeyTable::keycodesFor(int macKeyCode) const
{
    QVector<int> out;
    if (macKeyCode < 0)
        return out;
    for (int kc = 0; kc < 256; ++kc) {
        if (m_roles[kc].macKeyCode == macKeyCode && !m_roles[kc].isModifier())
            out << kc;
    }
    return out;
}

QVector<unsigned> X11KeyTable::grabStates(quint64 mask) const
{
    // With no modifiers wanted, one grab with kAnyModifier covers every state.
    if (mask == 0)
        return { kAnyModifier };
    // Only Command, Option, Control and Shift have X modifiers behind them.
    if (mask & ~(kCommand | kOption | kControl | kShift))
        return {};
    QVector<unsigned> states;
    // Each of the 256 combinations of the eight core bits is kept when the bits its modifiers
    // raise cover the mask. With kControl only behind Control (bit 2), the 128 states that have
    // 0x4 set match, such as 0x4, 0x6 with Lock and 0x14 with Mod2, so a grab still fires while a
    // lock key is on.
    for (unsigned state = 0; state < 256; ++state) {
        quint64 held = 0;
        for (int mod = 0; mod < 8; ++mod) {
            if (state & (1u << mod))
                held |= m_modifierBits[mod];
        }
        if ((mask & held) == mask)
            states << state;
    }
    return states;
}
