#pragma once

#include "DesignSystem/Brand/TBrandButton.h"

// The brand button with the Bitrix24 mark.
class Bitrix24BrandButton : public TBrandButton
{
    Q_OBJECT

public:
    explicit Bitrix24BrandButton(Options options, QWidget *parent = nullptr);

protected:
    void paintMark(QPainter &painter, QPointF origin, qreal s) const override;
};
