#pragma once

#include <QWidget>

class QPainter;

// The drawn mark of the integrated service, the same in both appearances;
// every dimension is a fraction of its size.
class AsanaMark : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal markSize READ markSize WRITE setMarkSize)

public:
    explicit AsanaMark(qreal size, QWidget *parent = nullptr);

    qreal markSize() const { return m_size; }
    void setMarkSize(qreal size);

    // Draws the mark in the square of side s whose top-left corner is origin.
    static void paint(QPainter &painter, QPointF origin, qreal s);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
};
