/*
 * Supplies TBrandButton's mark by calling GoogleDriveMark::paint with the square the button
 * computes for it.
 */
#include "DesignSystem/Brand/GoogleDriveBrandButton.h"

#include "DesignSystem/Brand/GoogleDriveMark.h"

GoogleDriveBrandButton::GoogleDriveBrandButton(Options options, QWidget *parent)
    : TBrandButton(std::move(options), parent)
{
}

void GoogleDriveBrandButton::paintMark(QPainter &painter, QPointF origin, qreal s) const
{
    GoogleDriveMark::paint(painter, origin, s);
}
