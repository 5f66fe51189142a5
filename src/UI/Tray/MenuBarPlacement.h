#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where a panel of the tray icon goes: centred under the icon, at least 8
// points inside the screen's edges (the right edge wins when both cannot
// hold), gap points below it; above it when the icon sits in the lower half
// of the screen (a panel at the bottom of the desktop).
namespace MenuBarPlacement {

// anchor: the icon in global coordinates; screen: the screen holding it,
// absent when unknown (the icon itself then bounds the right edge).
QPoint origin(const QRect &anchor, const QSize &size, const std::optional<QRect> &screen, int gap);

} // namespace MenuBarPlacement
