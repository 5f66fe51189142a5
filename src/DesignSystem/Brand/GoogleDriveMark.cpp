/*
 * Paints a triangle split into three coloured quadrilaterals. Each runs from one edge midpoint
 * through a corner to the next midpoint and back to a shared inner point, so together they cover
 * the triangle without gaps.
 */
#include "DesignSystem/Brand/GoogleDriveMark.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

void GoogleDriveMark::paint(QPainter &painter, QPointF origin, qreal s)
{
    if (s <= 0)
        return;
    const qreal w = s;
    const qreal h = s;
    auto at = [&](qreal x, qreal y) { return origin + QPointF(x, y); };
    const QPointF top = at(0.5 * w, 0.08 * h);
    const QPointF left = at(0.06 * w, 0.86 * h);
    const QPointF right = at(0.94 * w, 0.86 * h);
    const QPointF midLeft = (top + left) * 0.5;
    const QPointF midRight = (top + right) * 0.5;
    const QPointF midBottom = (left + right) * 0.5;
    // At s = 100 the corners sit at (50, 8), (6, 86) and (94, 86) from origin, and the pieces meet
    // at (50, 60).
    const QPointF inner = at(0.5 * w, 0.6 * h);
    auto quad = [](QPointF a, QPointF b, QPointF c, QPointF d) {
        QPainterPath path(a);
        path.lineTo(b);
        path.lineTo(c);
        path.lineTo(d);
        path.closeSubpath();
        return path;
    };
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillPath(quad(midLeft, top, midRight, inner), QColor::fromRgbF(1.0f, 0.769f, 0.176f));
    painter.fillPath(quad(midBottom, left, midLeft, inner), QColor::fromRgbF(0.102f, 0.459f, 0.949f));
    painter.fillPath(quad(midRight, right, midBottom, inner), QColor::fromRgbF(0.0f, 0.659f, 0.42f));
    painter.restore();
}
