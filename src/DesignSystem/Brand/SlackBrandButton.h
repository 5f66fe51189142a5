#pragma once

#include "DesignSystem/Brand/TBrandButton.h"

// The brand button with the Slack mark.
class SlackBrandButton : public TBrandButton
{
    Q_OBJECT

public:
    explicit SlackBrandButton(Options options, QWidget *parent = nullptr);

protected:
    void paintMark(QPainter &painter, QPointF origin, qreal s) const override;
};
