#pragma once

#include "DesignSystem/Brand/TBrandMarkView.h"

// The drawn mark of the integrated service.
class Bitrix24Mark : public TBrandMarkView
{
    Q_OBJECT

public:
    explicit Bitrix24Mark(qreal size, QWidget *parent = nullptr)
        : TBrandMarkView(size, &Bitrix24Mark::paint, parent)
    {
    }

    // Draws the mark in the square of side s whose top-left corner is origin.
    static void paint(QPainter &painter, QPointF origin, qreal s);
};
