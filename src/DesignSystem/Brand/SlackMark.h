#pragma once

#include "DesignSystem/Brand/TBrandMarkView.h"

// The drawn mark of the integrated service.
class SlackMark : public TBrandMarkView
{
    Q_OBJECT

public:
    explicit SlackMark(qreal size, QWidget *parent = nullptr)
        : TBrandMarkView(size, &SlackMark::paint, parent)
    {
    }

    // Draws the mark in the square of side s whose top-left corner is origin.
    static void paint(QPainter &painter, QPointF origin, qreal s);
};
