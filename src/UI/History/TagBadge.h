#pragma once

#include "UI/History/TagStyle.h"

#include <QWidget>

class QPainter;

// A rounded square in the tag's fill with a white waveform in its middle.
class TagBadge : public QWidget
{
    Q_OBJECT

public:
    TagBadge(const TagStyle &tag, qreal side, qreal radius, qreal iconSize, QWidget *parent = nullptr);

    TagStyle tag() const { return m_tag; }

    static void paint(QPainter &painter, const QRectF &square, qreal radius, qreal iconSize, const TagStyle &tag);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TagStyle m_tag;
    qreal m_side;
    qreal m_radius;
    qreal m_iconSize;
};
