/*
 * Shared painting, placement and entrance for the floating banner card. paint draws back to front:
 * the card shadow, fill and inset border, then the tile's shadow, fill and icon. enter animates
 * shown towards 1 with a fade. Each new value, passed to placement, slides the card down from
 * above into its final spot.
 */
#include "UI/Banners/BannerCard.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TAnimatedValue.h"
#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace BannerCard {

namespace {

    QColor withAlpha(QColor c, qreal alpha)
    {
        c.setAlphaF(float(alpha));
        return c;
    }

} // namespace

void paint(QPainter &p, const TTheme &theme, const QRectF &card, qreal radius, const QRectF &tileRect)
{
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    TShadow::paint(p, shape, withAlpha(Qt::black, shadowAlpha), shadowRadius, QPointF(0, shadowOffsetY));
    p.fillPath(shape, theme.windowBg());
    // Insetting by half the stroke keeps the whole border inside the card's edge. The radius
    // shrinks by the same amount, so the curve stays concentric.
    const qreal in = borderWidth / 2;
    p.setPen(QPen(withAlpha(theme.accent(), borderAlpha), borderWidth));
    p.drawRoundedRect(card.adjusted(in, in, -in, -in), radius - in, radius - in);

    QPainterPath tileShape;
    tileShape.addRoundedRect(tileRect, tileRadius, tileRadius);
    TShadow::paint(
        p, tileShape, withAlpha(theme.accent(), tileShadowAlpha), tileShadowRadius, QPointF(0, tileShadowOffsetY));
    p.fillPath(tileShape, theme.accent());
    TIconPainter::paint(p, TIcon::micFill, iconSize, tileRect.center(), TTheme::onAccent());
}

QRect placement(const QSize &size, qreal outerPad, qreal entranceOffset, qreal shown)
{
    const int margin = int(outerPad);
    // Example: an entranceOffset of 10 gives a drop of -10 at shown 0, -5 at 0.5 and 0 at 1.
    const int drop = int(std::round(-entranceOffset * (1 - shown)));
    return QRect(margin, margin + drop, size.width() - 2 * margin, size.height() - 2 * margin);
}

void enter(QWidget *card, TAnimatedValue *shown, int ms)
{
    // A finished or already running entrance is left alone, so another show does not restart it.
    if (shown->target() >= 1)
        return;
    // The card owns the effect. It starts at the current value, so the fade continues from where
    // shown stands.
    auto *fade = new QGraphicsOpacityEffect(card);
    fade->setOpacity(shown->value());
    card->setGraphicsEffect(fade);
    shown->animateTo(1, ms, QEasingCurve::OutCubic);
}

} // namespace BannerCard
