/*
 * Finds the tray icon's rectangle on screen. On xcb it takes Qt's visible embedded-icon window,
 * translates its origin to root coordinates and scales it by the primary screen's device pixel
 * ratio. Otherwise, or when that lookup fails, it falls back to QSystemTrayIcon::geometry().
 */
#include "Platform/Windows/TrayIconLocator.h"

#include "Platform/Windows/X11WindowInfo.h"

#include <QApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <X11/Xlib.h>

#include <cmath>

namespace {
// Qt's XEmbed icon is a top-level widget of this class (one per icon; the
// program shows one).
QWidget *embeddedIconWidget()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Matched by class name string; the first visible widget of that class wins, and hidden
        // ones are skipped.
        if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0 && w->isVisible())
            return w;
    }
    return nullptr;
}
} // namespace

std::optional<QRect> TrayIconLocator::locate(const QSystemTrayIcon &icon)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QWidget *widget = embeddedIconWidget();
        Display *display = X11WindowInfo::display();
        if (widget && display) {
            const Window window = Window(widget->winId());
            XWindowAttributes attrs;
            Window child = 0;
            int x = 0;
            int y = 0;
            if (XGetWindowAttributes(display, window, &attrs)
                && XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
                const QScreen *screen = QGuiApplication::primaryScreen();
                const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
                // Xlib reports device pixels, so each value is divided by the ratio: x = 3000 at
                // ratio 2 gives 1500.
                auto logical = [dpr](int v) { return int(std::lround(v / dpr)); };
                return QRect(logical(x), logical(y), logical(attrs.width), logical(attrs.height));
            }
        }
    }
    const QRect g = icon.geometry();
    // An invalid or empty geometry counts as unknown and yields nullopt.
    if (g.isValid() && !g.isEmpty())
        return g;
    return std::nullopt;
}
