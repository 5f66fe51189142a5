#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>

// One still picture of the tray icon: the mark's bar heights (grid units),
// its glow and its badges. A value; drawing it reads nothing else.
class MenuBarIconFrame
{
public:
    enum class Badge { none, recording, error };

    QList<qreal> heights;
    QColor glow; // invalid: no glow
    qreal glowRadius = 0;
    Badge badge = Badge::none;
    bool updateDot = false;

    // The square canvas at a device pixel ratio.
    QImage render(qreal devicePixelRatio) const;
    // Frames with equal keys look the same: heights count to a quarter grid
    // unit, far below a device pixel.
    QByteArray key() const;
};
