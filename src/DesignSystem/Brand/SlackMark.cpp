/*
 * Paints a rounded tile with four white capsules turned about its centre, all scaled from the side
 * s.
 */
#include "DesignSystem/Brand/SlackMark.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

void SlackMark::paint(QPainter &painter, QPointF origin, qreal s)
{
    if (s <= 0)
        return;
    const QRectF tile(origin, QSizeF(s, s));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0.29f, 0.082f, 0.294f));
    painter.drawRoundedRect(tile, 0.24 * s, 0.24 * s);
    // Four white capsules turned a quarter further each, clockwise on screen.
    const qreal w = 0.3 * s;
    const qreal h = 0.11 * s;
    QPainterPath arm;
    // The capsule is built once beside the origin; each pass rotates it about the origin, then
    // moves it to the tile centre, and its radius of h/2 makes its ends semicircles.
    arm.addRoundedRect(QRectF(0.085 * s - w / 2, -0.095 * s - h / 2, w, h), h / 2, h / 2);
    for (int i = 0; i < 4; ++i) {
        QTransform t;
        t.translate(tile.center().x(), tile.center().y());
        t.rotate(i * 90.0);
        painter.fillPath(t.map(arm), Qt::white);
    }
    painter.restore();
}
