#pragma once

#include "DesignSystem/Brand/TBrandMarkView.h"

// The drawn mark of the integrated service.
class AsanaMark : public TBrandMarkView
{
    Q_OBJECT

public:
    explicit AsanaMark(qreal size, QWidget *parent = nullptr)
        : TBrandMarkView(size, &AsanaMark::paint, parent)
    {
    }

    // Draws the mark in the square of side s whose top-left corner is origin.
    static void paint(QPainter &painter, QPointF origin, qreal s);
};
