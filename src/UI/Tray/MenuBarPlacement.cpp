/*
 * Computes the top-left corner of a panel for the tray icon: x is centred on the icon and clamped
 * to the edge margins, with the right clamp last, and y puts the panel below or above the icon.
 */
#include "UI/Tray/MenuBarPlacement.h"

#include "UI/Tray/MenuBarStyle.h"

#include <algorithm>
#include <cmath>

namespace MenuBarPlacement {

QPoint origin(const QRect &anchor, const QSize &size, const std::optional<QRect> &screen, int gap)
{
    constexpr int margin = MenuBarStyle::Placement::edgeMargin;
    const QRect bounds = screen.value_or(anchor);
    // With no screen, the left limit is measured from 0 and the right limit from the anchor's own
    // right edge.
    const int left = screen ? screen->left() : 0;
    const double midX = anchor.x() + anchor.width() / 2.0;
    int x = std::max(int(std::floor(midX - size.width() / 2.0)), left + margin);
    x = std::min(x, bounds.x() + bounds.width() - size.width() - margin);

    int y = anchor.y() + anchor.height() + gap;
    if (screen && anchor.center().y() > screen->center().y())
        y = anchor.y() - gap - size.height();
    return QPoint(x, y);
}

} // namespace MenuBarPlacement
