/*
 * Follows the X11 desktop's client list and active window on a thread with its own xcb connection.
 * start() makes a nonblocking wake-up pipe and launches run(). run() scans the root properties
 * once, then rescans whenever a root PropertyNotify names _NET_CLIENT_LIST or _NET_ACTIVE_WINDOW.
 * Each scan builds a RunningAppsState, works out newly seen classes and a changed front window,
 * and queues deliver() to the object's thread, which stores the state and emits the signals. The
 * destructor writes to the pipe to end the loop, then joins the thread and closes the pipe.
 */
#include "Platform/Windows/X11RunningApps.h"

#include <QMetaObject>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    // A null reply, on error or a broken connection, gives XCB_ATOM_NONE; free() of a null reply
    // does nothing.
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return atom;
}

// The 32-bit window values of a root property; empty when absent.
std::vector<xcb_window_t> windows(xcb_connection_t *c, xcb_window_t root, xcb_atom_t atom)
{
    std::vector<xcb_window_t> out;
    xcb_get_property_reply_t *r
        = xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    // A missing property, or one of another type or format, gives an empty list.
    if (r && r->format == 32 && r->type == XCB_ATOM_WINDOW) {
        const auto *v = static_cast<const xcb_window_t *>(xcb_get_property_value(r));
        // The value length is in bytes, so dividing by 4 gives the window count.
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    free(r);
    return out;
}

// Parses a WM_CLASS reply: the instance comes before the first zero byte and the class after it.
std::optional<AppWindowClass> classOf(xcb_get_property_reply_t *r)
{
    if (!r || r->format != 8 || r->type != XCB_ATOM_STRING)
        return std::nullopt;
    const int len = xcb_get_property_value_length(r);
    const char *v = static_cast<const char *>(xcb_get_property_value(r));
    // Two strings, each ended by a zero byte.
    const int first = int(strnlen(v, size_t(len)));
    AppWindowClass c;
    c.instance = QString::fromLocal8Bit(v, first);
    // When nothing follows the instance, className stays empty.
    if (first + 1 < len)
        c.className = QString::fromLocal8Bit(v + first + 1, int(strnlen(v + first + 1, size_t(len - first - 1))));
    // A class with both parts empty counts as absent and is left out of the state.
    if (c.instance.isEmpty() && c.className.isEmpty())
        return std::nullopt;
    return c;
}

} // namespace

X11RunningApps::X11RunningApps(QObject *parent)
    : RunningApps(parent)
{
}

X11RunningApps::~X11RunningApps()
{
    // Only a started watcher has a thread. The byte makes poll report the pipe, so run() leaves
    // its loop before the join.
    if (m_thread.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void X11RunningApps::start()
{
    // A second call while the thread runs returns here. Without DISPLAY no thread starts.
    if (m_thread.joinable() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    // O_NONBLOCK keeps the destructor's write from blocking. O_CLOEXEC keeps both ends out of
    // child processes.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("[Talvona] running applications: no wake-up pipe, the desktop is not followed");
        return;
    }
    // The thread captures this; the destructor joins it before the object is gone.
    m_thread = std::thread([this] { run(); });
}

// The watcher thread: reads the desktop after every change of the window
// list or of the window in front and hands the result to the main thread.
void X11RunningApps::run()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    // xcb_connect hands back a connection in an error state rather than null, and that connection
    // must still be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        qWarning("[Talvona] running applications: the X display cannot be reached");
        return;
    }
    // Only the root of the first screen in the setup is watched.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t clientList = internAtom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t activeAtom = internAtom(c, "_NET_ACTIVE_WINDOW");
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Property events are selected before the first scan, so a change made during that scan still
    // causes a rescan.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    // State kept between scans: the classes last seen, the last active window id, and whether no
    // scan has run yet.
    QList<AppWindowClass> known;
    xcb_window_t lastActive = XCB_WINDOW_NONE;
    bool first = true;

    auto scan = [&] {
        const std::vector<xcb_window_t> list = windows(c, root, clientList);
        const std::vector<xcb_window_t> activeList = windows(c, root, activeAtom);
        // _NET_ACTIVE_WINDOW holds one window, so its first value is taken; a missing property
        // means none.
        const xcb_window_t active = activeList.empty() ? xcb_window_t(XCB_WINDOW_NONE) : activeList.front();
        std::vector<xcb_get_property_cookie_t> cookies;
        cookies.reserve(list.size() + 1);
        // Every WM_CLASS request is sent before any reply is awaited, so the round trips overlap.
        // 256 units cap each value at 1024 bytes.
        for (xcb_window_t w : list)
            cookies.push_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256));
        // Asked even when no window is active; classOf's result is then ignored.
        const auto activeCookie = xcb_get_property(c, 0, active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256);

        RunningAppsState state;
        for (auto cookie : cookies) {
            xcb_generic_error_t *err = nullptr;
            xcb_get_property_reply_t *r = xcb_get_property_reply(c, cookie, &err);
            free(err); // the window went away meanwhile
            // Duplicates are compared by value, so several windows of one program give one entry,
            // kept at the place of the first.
            if (auto cls = classOf(r); cls && !state.running.contains(*cls))
                state.running.append(*cls);
            free(r);
        }
        xcb_generic_error_t *err = nullptr;
        xcb_get_property_reply_t *r = xcb_get_property_reply(c, activeCookie, &err);
        free(err);
        state.frontmost = active == XCB_WINDOW_NONE ? std::nullopt : classOf(r);
        free(r);

        QList<AppWindowClass> launched;
        // The first scan reports the initial state only, with no launches.
        if (!first) {
            for (const auto &cls : state.running) {
                if (!known.contains(cls))
                    launched.append(cls);
            }
        }
        // Compares window ids, so switching between two windows of one program also counts. A
        // front window without a readable class does not count.
        const bool activated = !first && active != lastActive && state.frontmost.has_value();
        first = false;
        known = state.running;
        lastActive = active;
        // Dropped by Qt should the object go first; it joins this thread before.
        QMetaObject::invokeMethod(
            this, [this, state, launched, activated] { deliver(state, launched, activated); }, Qt::QueuedConnection);
    };

    scan();
    // Waits on the X connection and on the pipe's read end, with no timeout.
    pollfd fds[2] = { { xcb_get_file_descriptor(c), POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
    while (!xcb_connection_has_error(c)) {
        // A failed poll, such as one interrupted by a signal, is retried.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Any activity on the pipe, including a hang-up or an error, ends the loop.
        if (fds[1].revents)
            break;
        bool rescan = false;
        // Drains every queued event first, so a burst of changes leads to a single scan.
        while (xcb_generic_event_t *ev = xcb_poll_for_event(c)) {
            // The top bit marks events sent with SendEvent; masking it lets those count as well.
            if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto *pn = reinterpret_cast<xcb_property_notify_event_t *>(ev);
                rescan = rescan || (pn->window == root && (pn->atom == clientList || pn->atom == activeAtom));
            }
            free(ev);
        }
        if (rescan)
            scan();
    }
    // Reached after a wake-up or a connection error, either of which ends the loop.
    xcb_disconnect(c);
}

void X11RunningApps::deliver(const RunningAppsState &state, const QList<AppWindowClass> &launched, bool activated)
{
    // changed() fires only on a real difference, while launched() and activated() are still
    // emitted after it, whatever the comparison gave.
    const bool differs = state != m_current;
    m_current = state;
    if (differs)
        Q_EMIT changed(m_current);
    for (const auto &app : launched)
        Q_EMIT this->launched(app);
    if (activated && state.frontmost)
        Q_EMIT this->activated(*state.frontmost);
}
