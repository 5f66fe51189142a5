/*
 * Reports compositing: always true off xcb, false without a display, else whether the default
 * screen's _NET_WM_CM_S selection has an owner.
 */
#include "Platform/Windows/X11CompositorProbe.h"

#include "Platform/Windows/X11WindowInfo.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

bool X11CompositorProbe::isCompositing() const
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    Display *dpy = X11WindowInfo::display();
    if (!dpy)
        return false;
    // Screen 0 gives the name _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
    const Atom selection = XInternAtom(dpy, name.constData(), False);
    return XGetSelectionOwner(dpy, selection) != None;
}
