/*
 * Paints three equal circles of radius 0.2 s around the square's centre, one above and two below;
 * a non-positive side draws nothing.
 */
#include "DesignSystem/Brand/AsanaMark.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

void AsanaMark::paint(QPainter &painter, QPointF origin, qreal s)
{
    if (s <= 0)
        return;
    const QColor coral = QColor::fromRgbF(0.941f, 0.416f, 0.416f);
    const QPointF c = origin + QPointF(s / 2, s / 2);
    const qreal r = 0.2 * s;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(coral);
    for (const QPointF offset : { QPointF(0, -0.27), QPointF(-0.29, 0.2), QPointF(0.29, 0.2) })
        painter.drawEllipse(c + offset * s, r, r);
    painter.restore();
}
