#pragma once

#include "DesignSystem/Icons/TIcon.h"

#include <QColor>
#include <QRectF>

class QPainter;

// Our own drawing of every icon, used where the icon theme has none, so that
// no icon is ever blank. Drawn on a 16-unit grid scaled to the frame.
class TIconArt
{
public:
    TIconArt() = delete;

    static void paint(QPainter &painter, TIcon icon, const QRectF &frame, const QColor &color);
};
