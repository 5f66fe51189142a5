#pragma once

#include "DesignSystem/Brand/TBrandButton.h"

// The brand button with the Asana mark.
class AsanaBrandButton : public TBrandButton
{
    Q_OBJECT

public:
    explicit AsanaBrandButton(Options options, QWidget *parent = nullptr);

protected:
    void paintMark(QPainter &painter, QPointF origin, qreal s) const override;
};
