/*
 * Answers focus, WM_CLASS and process-id look-ups about X11 windows over one lazily opened Xlib
 * connection. Each public look-up first gets the connection from display() and returns empty
 * without it. It then wraps its requests in an ErrorTrap, so a window that disappears mid-query
 * yields an empty result instead of reaching Xlib's default handler. g_errors and the installed
 * handler are process-wide state shared by every trap.
 */
#include "Platform/Windows/X11WindowInfo.h"

#include <QByteArray>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace X11WindowInfo {

namespace {

    // Reset to zero by each ErrorTrap and raised by countError for every error that arrives inside
    // a trap.
    int g_errors = 0;
    // Installed as the Xlib error handler while a trap is alive; it only counts, so the program
    // carries on after the failing request.
    int countError(Display *, XErrorEvent *)
    {
        ++g_errors;
        return 0;
    }

    // Windows can vanish between two requests; Xlib's default handler would end
    // the program on the BadWindow that follows. Errors inside the trap are counted
    // and ignored.
    class ErrorTrap
    {
    public:
        explicit ErrorTrap(Display *dpy)
            : m_dpy(dpy)
        {
            // Flushes and collects errors from requests made before the trap, so they reach the
            // previous handler and are not counted here.
            XSync(m_dpy, False);
            g_errors = 0;
            m_old = XSetErrorHandler(countError);
        }
        ~ErrorTrap()
        {
            // Syncing before restoring makes errors from requests made inside the trap arrive
            // while countError is still installed; swapping the two lines would hand them to the
            // old handler.
            XSync(m_dpy, False);
            XSetErrorHandler(m_old);
        }
        // No copies, so only one destructor restores the saved handler.
        ErrorTrap(const ErrorTrap &) = delete;
        ErrorTrap &operator=(const ErrorTrap &) = delete;

    private:
        Display *m_dpy;
        int (*m_old)(Display *, XErrorEvent *) = nullptr;
    };

    // Asks for just the first 32-bit item (length 1), so a longer property yields its first item;
    // empty when the property is missing, of another type or format, or has no items.
    std::optional<unsigned long> cardinalProperty(Display *dpy, Window window, const char *name, Atom type)
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        // With False the atom is created if the server does not know the name yet; the property is
        // then simply absent.
        const Atom atom = XInternAtom(dpy, name, False);
        std::optional<unsigned long> value;
        if (XGetWindowProperty(dpy, window, atom, 0, 1, False, type, &actualType, &format, &count, &after, &data)
                == Success
            && data) {
            // Xlib returns format-32 items as C longs, which is why the data is read as unsigned
            // long even where long is 64 bits.
            if (actualType == type && format == 32 && count == 1)
                value = *reinterpret_cast<unsigned long *>(data);
            XFree(data);
        }
        return value;
    }

    std::optional<WindowClass> classOf(Display *dpy, Window window)
    {
        XClassHint hint {};
        if (!XGetClassHint(dpy, window, &hint))
            return std::nullopt;
        WindowClass result { QString::fromLocal8Bit(hint.res_name), QString::fromLocal8Bit(hint.res_class) };
        // Either WM_CLASS part may be null, so each is freed on its own.
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        return result;
    }

} // namespace

// tried keeps a skipped or failed open from being retried: a missing DISPLAY at the first call
// means nullptr from then on.
Display *display()
{
    static Display *dpy = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            dpy = XOpenDisplay(nullptr);
    }
    return dpy;
}

unsigned long activeWindow()
{
    Display *dpy = display();
    if (!dpy)
        return 0;
    ErrorTrap trap(dpy);
    const Window root = DefaultRootWindow(dpy);
    // An active window of 0 falls through to the focus walk, as if no window manager had set it.
    if (const auto active = cardinalProperty(dpy, root, "_NET_ACTIVE_WINDOW", XA_WINDOW); active && *active)
        return *active;

    // No EWMH window manager: climb from the input focus to a window with WM_CLASS.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    // Stops at the root, at PointerRoot, at 0, or when XQueryTree fails; focus on a child of a
    // top-level that has WM_CLASS takes one step up to that top-level.
    for (Window w = focus; w && w != root && w != PointerRoot;) {
        if (classOf(dpy, w))
            return w;
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, w, &rootReturn, &parent, &children, &count))
            break;
        // Only the parent is needed, so the children list is freed at once.
        if (children)
            XFree(children);
        w = parent;
    }
    return 0;
}

std::optional<WindowClass> windowClass(unsigned long window)
{
    Display *dpy = display();
    if (!dpy || !window)
        return std::nullopt;
    ErrorTrap trap(dpy);
    return classOf(dpy, window);
}

std::optional<qint64> windowPid(unsigned long window)
{
    Display *dpy = display();
    if (!dpy || !window)
        return std::nullopt;
    ErrorTrap trap(dpy);
    const auto pid = cardinalProperty(dpy, window, "_NET_WM_PID", XA_CARDINAL);
    // A pid of 0 is treated as unset.
    if (!pid || *pid == 0)
        return std::nullopt;
    return qint64(*pid);
}

} // namespace X11WindowInfo
