#include "Platform/Input/X11KeyEventSource.h"

#include "Platform/Input/SyntheticKeyGuard.h"

#include <QDebug>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

int g_grabErrors = 0;

int countGrabError(Display *, XErrorEvent *error)
{
    if (error->error_code == BadAccess)
        ++g_grabErrors;
    return 0;
}

} // namespace

X11KeyEventSource::X11KeyEventSource(QObject *parent)
    : X11KeyEventSource(Options {}, parent)
{
}

X11KeyEventSource::X11KeyEventSource(Options options, QObject *parent)
    : KeyEventSource(parent)
    , m_options(std::move(options))
{
}

X11KeyEventSource::~X11KeyEventSource() { close(); }

bool X11KeyEventSource::start()
{
    if (m_listening)
        return true;
    if (!m_display && !open())
        return false;
    if (!selectEvents())
        return false;
    m_listening = true;
    applyGrabs(true);
    scheduleDrain();
    return true;
}

bool X11KeyEventSource::reenable()
{
    m_listening = false;
    return start();
}

bool X11KeyEventSource::open()
{
    m_display = XOpenDisplay(m_options.displayName.isEmpty() ? nullptr : m_options.displayName.constData());
    if (!m_display) {
        m_reason = QStringLiteral("no X display");
        return false;
    }
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error)
        || XIQueryVersion(m_display, &major, &minor) != Success || major < 2) {
        m_reason = QStringLiteral("the X server has no XInput 2");
        close();
        return false;
    }

    int xkbOpcode = 0;
    int xkbError = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    m_hasXkb = XkbQueryExtension(m_display, &xkbOpcode, &m_xkbEventBase, &xkbError, &xkbMajor, &xkbMinor);
    if (m_hasXkb) {
        XkbSelectEvents(m_display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
            XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
        XkbSelectEventDetails(m_display, XkbUseCoreKbd, XkbStateNotify, XkbModifierLockMask, XkbModifierLockMask);
        XkbStateRec state {};
        if (XkbGetState(m_display, XkbUseCoreKbd, &state) == Success)
            m_capsLocked = state.locked_mods & LockMask;
    }
    rebuildKeymap();
    refreshDevices();

    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyEventSource::drain);
    m_settleHook = SyntheticKeyGuard::addSettleHook([this] { settle(); });
    m_reason.clear();
    return true;
}

void X11KeyEventSource::close()
{
    if (m_settleHook) {
        SyntheticKeyGuard::removeSettleHook(m_settleHook);
        m_settleHook = 0;
    }
    delete m_notifier;
    m_notifier = nullptr;
    if (m_display) {
        for (auto it = m_grabbed.cbegin(); it != m_grabbed.cend(); ++it)
            XUngrabKey(m_display, it.key(), AnyModifier, DefaultRootWindow(m_display));
        XCloseDisplay(m_display);
    }
    m_grabbed.clear();
    m_display = nullptr;
    m_listening = false;
}

bool X11KeyEventSource::selectEvents()
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask { XIAllDevices, int(sizeof(bits)), bits };
    if (XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1) != Success) {
        m_reason = QStringLiteral("XInput 2 refused the key event selection");
        return false;
    }
    XFlush(m_display);
    return true;
}

void X11KeyEventSource::scheduleDrain()
{
    // Round trips may leave events in Xlib's queue with nothing left on the
    // socket to wake the notifier.
    if (m_drainQueued)
        return;
    m_drainQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_drainQueued = false;
            drain();
        },
        Qt::QueuedConnection);
}

void X11KeyEventSource::settle()
{
    if (!m_display)
        return;
    XSync(m_display, False);
    drain();
}

void X11KeyEventSource::drain()
{
    if (m_draining)
        return;
    m_draining = true;
    while (m_display && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        handle(event);
    }
    m_draining = false;
}

void X11KeyEventSource::handle(XEvent &event)
{
    if (event.type == GenericEvent && event.xcookie.extension == m_xiOpcode) {
        if (!XGetEventData(m_display, &event.xcookie))
            return;
        const int type = event.xcookie.evtype;
        if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
            const auto *raw = static_cast<const XIRawEvent *>(event.xcookie.data);
            handleRawKey(raw->deviceid, raw->detail, type == XI_RawKeyPress, raw->flags & XIKeyRepeat, raw->time);
        } else if (type == XI_HierarchyChanged) {
            refreshDevices();
        }
        XFreeEventData(m_display, &event.xcookie);
        return;
    }
    if (m_hasXkb && event.type == m_xkbEventBase) {
        const auto *xkb = reinterpret_cast<const XkbEvent *>(&event);
        switch (xkb->any.xkb_type) {
        case XkbStateNotify:
            m_capsLocked = xkb->state.locked_mods & LockMask;
            break;
        case XkbMapNotify:
        case XkbNewKeyboardNotify:
            rebuildKeymap();
            applyGrabs(true);
            break;
        default:
            break;
        }
    }
    // Core key events of our own grabs carry nothing the raw events lack.
}

void X11KeyEventSource::handleRawKey(int deviceId, int keycode, bool press, bool serverRepeat, unsigned long time)
{
    if (m_syntheticKeyboards.contains(deviceId)) {
        // Our own paste; the user's real keys meanwhile still count.
        if (SyntheticKeyGuard::active())
            return;
    } else if (!m_keyboards.contains(deviceId)) {
        // Master devices repeat their slaves' events.
        return;
    }

    bool repeat = false;
    if (press) {
        repeat = serverRepeat || m_down.contains(keycode);
        m_down.insert(keycode);
    } else {
        m_down.remove(keycode);
    }

    const X11KeyTable::Role role = m_table.role(keycode);
    KeyEvent out;
    out.serverTime = quint32(time);
    if (role.capsLock) {
        if (!press || repeat)
            return;
        // The lock state the server reports follows this event; until then
        // the press itself is the change.
        m_capsLocked = !m_capsLocked;
        out.type = KeyEvent::Type::FlagsChanged;
        out.keyCode = role.macKeyCode;
    } else if (role.isModifier()) {
        if (repeat)
            return;
        out.type = KeyEvent::Type::FlagsChanged;
        out.keyCode = role.macKeyCode;
    } else {
        out.type = press ? KeyEvent::Type::KeyDown : KeyEvent::Type::KeyUp;
        out.keyCode = role.macKeyCode;
        out.isRepeat = repeat;
    }
    out.flags = currentFlags();
    Q_EMIT keyEvent(out);
}

quint64 X11KeyEventSource::currentFlags() const
{
    quint64 flags = m_capsLocked ? X11KeyTable::kCapsLock : 0;
    for (int keycode : m_down)
        flags |= m_table.role(keycode).flags;
    return flags;
}

void X11KeyEventSource::refreshDevices()
{
    m_keyboards.clear();
    m_syntheticKeyboards.clear();
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(m_display, XIAllDevices, &count);
    const Atom xtestProperty = XInternAtom(m_display, "XTEST Device", True);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo &d = devices[i];
        if (d.use != XISlaveKeyboard)
            continue;
        bool synthetic = QByteArray(d.name).contains("XTEST");
        if (!synthetic && xtestProperty != None) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char *data = nullptr;
            if (XIGetProperty(m_display, d.deviceid, xtestProperty, 0, 1, False, AnyPropertyType, &type, &format,
                    &items, &after, &data)
                == Success) {
                synthetic = items > 0;
                XFree(data);
            }
        }
        (synthetic ? m_syntheticKeyboards : m_keyboards).insert(d.deviceid);
    }
    XIFreeDeviceInfo(devices);
}

void X11KeyEventSource::rebuildKeymap()
{
    std::array<QVector<int>, 8> modifierKeycodes;
    if (XModifierKeymap *map = XGetModifierMapping(m_display)) {
        for (int mod = 0; mod < 8; ++mod) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                const int keycode = map->modifiermap[mod * map->max_keypermod + i];
                if (keycode != 0)
                    modifierKeycodes[mod] << keycode;
            }
        }
        XFreeModifiermap(map);
    }

    if (m_hasXkb) {
        if (XkbDescPtr desc = XkbGetMap(m_display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd)) {
            m_table.rebuild(
                desc->min_key_code, desc->max_key_code, XkbNumKbdGroups,
                [desc](int keycode, int group, int level) -> quint32 {
                    if (group >= XkbKeyNumGroups(desc, keycode) || level >= XkbKeyGroupWidth(desc, keycode, group))
                        return 0;
                    return quint32(XkbKeySymEntry(desc, keycode, level, group));
                },
                modifierKeycodes);
            XkbFreeKeyboard(desc, 0, True);
            return;
        }
    }

    // Without XKB: the core map lists two levels per group.
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(m_display, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    KeySym *syms = XGetKeyboardMapping(m_display, KeyCode(minKeycode), maxKeycode - minKeycode + 1, &perKeycode);
    if (!syms)
        return;
    m_table.rebuild(
        minKeycode, maxKeycode, qMax(1, perKeycode / 2),
        [&](int keycode, int group, int level) -> quint32 {
            const int index = group * 2 + level;
            if (index >= perKeycode)
                return 0;
            return quint32(syms[(keycode - minKeycode) * perKeycode + index]);
        },
        modifierKeycodes);
    XFree(syms);
}

void X11KeyEventSource::setGrab(const void *owner, std::optional<Chord> chord)
{
    // Monitors restate their chord at every key event; only a change costs
    // a round trip.
    const auto it = m_wanted.constFind(owner);
    const bool had = it != m_wanted.constEnd();
    if (chord ? (had && *it == *chord) : !had)
        return;
    if (chord)
        m_wanted.insert(owner, *chord);
    else
        m_wanted.remove(owner);
    if (m_listening)
        applyGrabs(false);
}

void X11KeyEventSource::applyGrabs(bool force)
{
    if (!m_display)
        return;
    const Window root = DefaultRootWindow(m_display);
    if (force) {
        for (auto it = m_grabbed.cbegin(); it != m_grabbed.cend(); ++it)
            XUngrabKey(m_display, it.key(), AnyModifier, root);
        m_grabbed.clear();
        XFlush(m_display);
    }

    QHash<int, QSet<unsigned>> wanted;
    bool listenOnly = false;
    for (const Chord &chord : std::as_const(m_wanted)) {
        const QVector<unsigned> states = m_table.grabStates(chord.mask);
        const QVector<int> keycodes = m_table.keycodesFor(chord.keyCode);
        if (states.isEmpty() || keycodes.isEmpty()) {
            listenOnly = true;
            continue;
        }
        for (int keycode : keycodes) {
            for (unsigned state : states)
                wanted[keycode].insert(state);
        }
    }
    if (listenOnly && !m_loggedListenOnly) {
        m_loggedListenOnly = true;
        qInfo("[Talvona] HotkeyMonitor: this chord cannot be grabbed on X11; it is only listened to");
    }

    QSet<int> keycodes;
    for (auto it = m_grabbed.cbegin(); it != m_grabbed.cend(); ++it)
        keycodes.insert(it.key());
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        keycodes.insert(it.key());

    QList<int> changed;
    for (int keycode : std::as_const(keycodes)) {
        if (m_grabbed.value(keycode) != wanted.value(keycode))
            changed << keycode;
    }
    if (changed.isEmpty())
        return;

    // The first sync hands earlier errors to the usual handler, so that
    // only refused grabs are counted.
    g_grabErrors = 0;
    XSync(m_display, False);
    XErrorHandler previous = XSetErrorHandler(countGrabError);
    for (int keycode : std::as_const(changed)) {
        const QSet<unsigned> want = wanted.value(keycode);
        // Ungrabbing with AnyModifier drops every state of this key at once.
        XUngrabKey(m_display, keycode, AnyModifier, root);
        for (unsigned state : want)
            XGrabKey(m_display, keycode, state, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(m_display, False);
    XSetErrorHandler(previous);
    m_grabbed = wanted;
    if (g_grabErrors > 0)
        qInfo("[Talvona] HotkeyMonitor: another program holds this chord; it also reaches the focused window");
    scheduleDrain();
}
