#pragma once

#include <QtGui/qwindowdefs.h>

namespace TestSupport {

// Whether the X server's keyboard focus is on the window, or on the frame the
// window manager put around it: the manager may focus the frame first and
// hand the focus to the window a moment later, and both mean "this window".
// False without an X display.
bool x11FocusIsOn(WId window);

} // namespace TestSupport
