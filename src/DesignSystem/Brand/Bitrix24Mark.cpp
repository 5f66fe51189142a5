/*
 * Paints a rounded tile with a vertical two-stop gradient and the text "24" centred on it in
 * white.
 */
#include "DesignSystem/Brand/Bitrix24Mark.h"

#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TFont.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

void Bitrix24Mark::paint(QPainter &painter, QPointF origin, qreal s)
{
    if (s <= 0)
        return;
    const QRectF tile(origin, QSizeF(s, s));
    QLinearGradient fill(QPointF(tile.center().x(), tile.top()), QPointF(tile.center().x(), tile.bottom()));
    fill.setColorAt(0, colorFromHex(0x2FC7F7));
    fill.setColorAt(1, colorFromHex(0x0C9AE5));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, 0.26 * s, 0.26 * s);
    painter.setPen(Qt::white);
    // Everything scales with the tile: at s = 50 the corner radius is 13 and the display font is
    // asked for size 24.
    painter.setFont(TFont::display(0.48 * s, QFont::ExtraBold));
    painter.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("24"));
    painter.restore();
}
