#pragma once

#include "DesignSystem/Brand/TBrandButton.h"

// The brand button with the Google Drive mark.
class GoogleDriveBrandButton : public TBrandButton
{
    Q_OBJECT

public:
    explicit GoogleDriveBrandButton(Options options, QWidget *parent = nullptr);

protected:
    void paintMark(QPainter &painter, QPointF origin, qreal s) const override;
};
