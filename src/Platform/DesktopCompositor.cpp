#include "Platform/DesktopCompositor.h"

#include "Platform/X11WindowInfo.h"

#include <QByteArray>
#include <QGuiApplication>

#include <X11/Xlib.h>

bool DesktopCompositor::isActive()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true; // Wayland composites; offscreen has nothing to shape
    Display *display = X11WindowInfo::display();
    if (!display)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom atom = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, atom) != None;
}
