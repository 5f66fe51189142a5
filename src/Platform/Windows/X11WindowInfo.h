#pragma once

#include <QString>

#include <optional>

typedef struct _XDisplay Display;

// Small X11 look-ups shared by the platform adapters, on one connection of
// their own. Main thread only.
namespace X11WindowInfo {

// The adapters' connection, opened on first use; nullptr without an X display.
Display *display();

struct WindowClass
{
    QString instance; // WM_CLASS res_name
    QString className; // WM_CLASS res_class
};

// The window that has the focus: EWMH _NET_ACTIVE_WINDOW, else the input
// focus window or its nearest ancestor that carries WM_CLASS. 0 when none.
unsigned long activeWindow();
std::optional<WindowClass> windowClass(unsigned long window);
// _NET_WM_PID of the window.
std::optional<qint64> windowPid(unsigned long window);

} // namespace X11WindowInfo
