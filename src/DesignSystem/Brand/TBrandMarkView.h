#pragma once

#include <QWidget>

class QPainter;

// A square view that draws one integration's mark, the same in both
// appearances; every dimension of the mark is a fraction of its size.
class TBrandMarkView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal markSize READ markSize WRITE setMarkSize)

public:
    // Draws the mark in the square of side s whose top-left corner is origin.
    using PaintFn = void (*)(QPainter &painter, QPointF origin, qreal s);

    TBrandMarkView(qreal size, PaintFn paint, QWidget *parent = nullptr);

    qreal markSize() const { return m_size; }
    void setMarkSize(qreal size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PaintFn m_paint;
    qreal m_size = -1;
};
