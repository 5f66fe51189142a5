#pragma once

#include <QRect>

#include <optional>

class QSystemTrayIcon;

// Where a tray icon is on screen, in Qt's global coordinates. Qt reports an
// XEmbed icon relative to the tray that holds it, so on X11 the icon's own
// window is asked; a StatusNotifierItem host keeps it to itself (nothing).
namespace TrayIconLocator {
std::optional<QRect> locate(const QSystemTrayIcon &icon);
}
