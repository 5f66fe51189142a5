#include "XTestKeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XTestKeys::XTestKeys()
    : m_display(XOpenDisplay(nullptr))
{
}

XTestKeys::~XTestKeys()
{
    if (!m_display)
        return;
    releaseAll();
    XCloseDisplay(m_display);
}

unsigned XTestKeys::keycode(const char *keysym) const { return XKeysymToKeycode(m_display, XStringToKeysym(keysym)); }

void XTestKeys::send(unsigned code, bool down)
{
    XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
    XSync(m_display, False);
}

void XTestKeys::press(const char *keysym)
{
    const unsigned code = keycode(keysym);
    send(code, true);
    if (!m_held.contains(code))
        m_held << code;
}

void XTestKeys::release(const char *keysym)
{
    const unsigned code = keycode(keysym);
    send(code, false);
    m_held.removeAll(code);
}

void XTestKeys::tap(const char *keysym)
{
    press(keysym);
    release(keysym);
}

void XTestKeys::releaseAll()
{
    while (!m_held.isEmpty())
        send(m_held.takeLast(), false);
}

namespace {
bool rootHasProperty(Display *display, const char *name)
{
    const Atom atom = XInternAtom(display, name, False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(
        display, DefaultRootWindow(display), atom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
    if (data)
        XFree(data);
    return status == Success && type != None;
}
} // namespace

bool XTestKeys::windowManagerRunning() const
{
    // The client list appears once the manager has taken over the screen;
    // its check window comes earlier, while windows mapped then can be
    // missed.
    return rootHasProperty(m_display, "_NET_SUPPORTING_WM_CHECK") && rootHasProperty(m_display, "_NET_CLIENT_LIST");
}

void XTestKeys::clearLocks()
{
    XkbStateRec state {};
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return;
    if (state.locked_mods & LockMask)
        tap("Caps_Lock");
    if (state.locked_mods & Mod2Mask)
        tap("Num_Lock");
}

void XTestKeys::grabAsOtherProgram(const char *keysym, const QList<unsigned> &states)
{
    for (unsigned state : states)
        XGrabKey(m_display, keycode(keysym), state, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
    XSync(m_display, False);
}

void XTestKeys::ungrabAsOtherProgram(const char *keysym)
{
    XUngrabKey(m_display, keycode(keysym), AnyModifier, DefaultRootWindow(m_display));
    XSync(m_display, False);
}
