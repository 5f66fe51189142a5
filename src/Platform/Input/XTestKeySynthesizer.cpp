/*
 * Sends a paste chord through XTest on the platform's shared X display. ready() checks once for a
 * display and the extension and keeps the reason when either is missing. latinVKeycode finds the
 * key that gives "v" in some layout group. sendPaste presses Control (and Shift for a terminal),
 * presses and releases v, then releases the modifiers in reverse order, all between
 * SyntheticKeyGuard::begin and end so that the hotkey monitor ignores them. userModifiersDown
 * reads the core keyboard's held modifiers.
 */
#include "Platform/Input/XTestKeySynthesizer.h"

#include "Platform/Input/SyntheticKeyGuard.h"
#include "Platform/Windows/X11WindowInfo.h"

#include <QSet>
#include <QtDebug>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Modifiers a held key can put into the core state; Caps Lock and Num Lock are
// locks, not held keys, and do not turn Control+V into another chord.
constexpr unsigned int kHeldModifierMask = ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;

} // namespace

// Runs the check first, so the reason is filled in even when this is the first call.
QString XTestKeySynthesizer::unavailableReason()
{
    ready();
    return m_reason;
}

bool XTestKeySynthesizer::ready()
{
    // The check runs only once; later calls return its first result, and the warning is logged at
    // most once.
    if (!m_checked) {
        m_checked = true;
        Display *dpy = X11WindowInfo::display();
        int event = 0, error = 0, major = 0, minor = 0;
        if (!dpy)
            m_reason = QStringLiteral("no X display (the paste works only in X11 sessions)");
        else if (!XTestQueryExtension(dpy, &event, &error, &major, &minor))
            m_reason = QStringLiteral("the X server has no XTEST extension");
        if (!m_reason.isEmpty())
            qWarning().noquote() << "[Talvona] paste keystrokes unavailable:" << m_reason;
    }
    return m_reason.isEmpty();
}

// False both when XTest is unavailable and when the state query fails.
bool XTestKeySynthesizer::userModifiersDown()
{
    if (!ready())
        return false;
    XkbStateRec state {};
    if (XkbGetState(X11WindowInfo::display(), XkbUseCoreKbd, &state) != Success)
        return false;
    // base_mods holds only the bits from keys physically down; with Lock and Mod2 outside the
    // mask, a state of LockMask alone gives false.
    return (state.base_mods & kHeldModifierMask) != 0;
}

// Returns 0, which is no valid keycode, when the keymap cannot be fetched or no key gives "v".
unsigned int XTestKeySynthesizer::latinVKeycode()
{
    Display *dpy = X11WindowInfo::display();
    XkbStateRec state {};
    // Falls back to group 0 when the state cannot be read.
    const int active = XkbGetState(dpy, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    // Looked up each time: the user may change layouts while the program runs.
    XkbDescPtr keymap = XkbGetMap(dpy, XkbKeySymsMask, XkbUseCoreKbd);
    if (!keymap)
        return 0;
    // The active group first (so a Latin layout other than the first one keeps
    // its own "v"), then every group in order.
    unsigned int found = 0;
    // Pass -1 tries the active group, then passes 0..3 try the rest in order; with group 1 active
    // the order is 1, 0, 2, 3.
    for (int pass = -1; pass < XkbNumKbdGroups && !found; ++pass) {
        const int group = pass < 0 ? active : pass;
        if (pass == active)
            continue;
        for (int code = keymap->min_key_code; code <= keymap->max_key_code && !found; ++code) {
            // Only the unshifted level is checked, and only in groups this keycode actually has.
            if (group < XkbKeyNumGroups(keymap, code) && XkbKeySymEntry(keymap, code, 0, group) == XK_v)
                found = code;
        }
    }
    // True frees the descriptor as well as its parts.
    XkbFreeKeyboard(keymap, 0, True);
    return found;
}

void XTestKeySynthesizer::sendPaste()
{
    if (!ready())
        return;
    Display *dpy = X11WindowInfo::display();
    const unsigned int v = latinVKeycode();
    if (!v) {
        // The warning appears once, but every paste without a "v" key is skipped.
        if (!m_loggedMissingV)
            qWarning() << "[Talvona] paste: no key gives \"v\" in any keyboard group; keystroke skipped";
        m_loggedMissingV = true;
        return;
    }
    // Without an active window or its WM_CLASS the target counts as no terminal and gets plain
    // Control+V.
    bool terminal = false;
    if (const auto cls = X11WindowInfo::windowClass(X11WindowInfo::activeWindow()))
        terminal = isTerminalWindowClass(cls->instance, cls->className);

    const unsigned int control = XKeysymToKeycode(dpy, XK_Control_L);
    // shift stays 0 outside terminals, which also makes the later if (shift) steps skip the Shift
    // press and release.
    const unsigned int shift = terminal ? XKeysymToKeycode(dpy, XK_Shift_L) : 0;
    // XTest rejects key code 0 with an X error, which would end the program.
    if (!control || (terminal && !shift)) {
        qWarning() << "[Talvona] paste: the keymap has no Control or Shift key; keystroke skipped";
        return;
    }

    // The guard goes up before the first fake event and comes down only after XSync, so its
    // trailing window starts once the server has received every event.
    SyntheticKeyGuard::begin();
    XTestFakeKeyEvent(dpy, control, True, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
    XTestFakeKeyEvent(dpy, v, True, CurrentTime);
    XTestFakeKeyEvent(dpy, v, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
    XTestFakeKeyEvent(dpy, control, False, CurrentTime);
    // XSync waits until the server has handled the fake events.
    XSync(dpy, False);
    SyntheticKeyGuard::end();
}

// Each name is trimmed and lowercased, empty names are skipped, and the instance is tried before
// the class; "Foo-Terminal" becomes "foo-terminal" and matches through its suffix.
bool XTestKeySynthesizer::isTerminalWindowClass(const QString &instance, const QString &className)
{
    static const QSet<QString> terminals {
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("konsole"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("terminator"),
        QStringLiteral("tilix"),
        QStringLiteral("alacritty"),
        QStringLiteral("kitty"),
        QStringLiteral("st"),
        QStringLiteral("st-256color"),
        QStringLiteral("sakura"),
        QStringLiteral("terminology"),
        QStringLiteral("guake"),
        QStringLiteral("yakuake"),
        QStringLiteral("tilda"),
        QStringLiteral("termite"),
        QStringLiteral("foot"),
        QStringLiteral("wezterm"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("eterm"),
        QStringLiteral("roxterm"),
        QStringLiteral("cool-retro-term"),
        QStringLiteral("kgx"),
        QStringLiteral("org.gnome.console"),
        QStringLiteral("org.gnome.ptyxis"),
        QStringLiteral("ptyxis"),
        QStringLiteral("com.raggesilver.blackbox"),
        QStringLiteral("deepin-terminal"),
        QStringLiteral("x-terminal-emulator"),
        QStringLiteral("contour"),
    };
    for (const QString &name : { instance, className }) {
        const QString lower = name.trimmed().toLower();
        if (lower.isEmpty())
            continue;
        if (terminals.contains(lower) || lower.endsWith(QLatin1String("-terminal"))
            || lower.endsWith(QLatin1String(".terminal")))
            return true;
    }
    return false;
}
