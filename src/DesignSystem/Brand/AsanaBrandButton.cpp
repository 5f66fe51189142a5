/*
 * Fills TBrandButton's mark slot by delegating to the static AsanaMark::paint.
 */
#include "DesignSystem/Brand/AsanaBrandButton.h"

#include "DesignSystem/Brand/AsanaMark.h"

AsanaBrandButton::AsanaBrandButton(Options options, QWidget *parent)
    : TBrandButton(std::move(options), parent)
{
}

void AsanaBrandButton::paintMark(QPainter &painter, QPointF origin, qreal s) const
{
    AsanaMark::paint(painter, origin, s);
}
