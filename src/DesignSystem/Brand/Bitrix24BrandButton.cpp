/*
 * Supplies TBrandButton's mark by drawing Bitrix24Mark::paint into the square the button lays out.
 */
#include "DesignSystem/Brand/Bitrix24BrandButton.h"

#include "DesignSystem/Brand/Bitrix24Mark.h"

Bitrix24BrandButton::Bitrix24BrandButton(Options options, QWidget *parent)
    : TBrandButton(std::move(options), parent)
{
}

void Bitrix24BrandButton::paintMark(QPainter &painter, QPointF origin, qreal s) const
{
    Bitrix24Mark::paint(painter, origin, s);
}
