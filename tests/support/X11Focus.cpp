/*
 * Decides whether X keyboard focus belongs to a window by walking parent chains up the window tree
 * with XQueryTree.
 */
#include "X11Focus.h"

#include "Platform/Windows/X11WindowInfo.h"

#include <X11/Xlib.h>

namespace TestSupport {

namespace {

    Window parentOf(Display *dpy, Window w)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        // Returns 0 at the root or on a failed query, which ends the walks below.
        return parent == root ? 0 : parent;
    }

} // namespace

bool x11FocusIsOn(WId window)
{
    Display *dpy = X11WindowInfo::display();
    if (!dpy || !window)
        return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return false;
    // Catches focus on the window itself or on an ancestor such as the manager's frame.
    for (Window w = Window(window); w; w = parentOf(dpy, w))
        if (w == focus)
            return true;
    // Catches focus on a child window inside the given one.
    for (Window w = focus; w; w = parentOf(dpy, w))
        if (w == Window(window))
            return true;
    return false;
}

} // namespace TestSupport
