/*
 * Supplies TBrandButton's mark by calling SlackMark::paint in the square the button gives it.
 */
#include "DesignSystem/Brand/SlackBrandButton.h"

#include "DesignSystem/Brand/SlackMark.h"

SlackBrandButton::SlackBrandButton(Options options, QWidget *parent)
    : TBrandButton(std::move(options), parent)
{
}

void SlackBrandButton::paintMark(QPainter &painter, QPointF origin, qreal s) const
{
    SlackMark::paint(painter, origin, s);
}
