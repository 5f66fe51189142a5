#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A small indeterminate progress indicator: spokes that fade around a circle.
// It turns only while visible; with animations off it rests on one frame.
class TSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit TSpinner(qreal side, const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_side;
    QColor m_color;
    int m_step = 0;
    QVariantAnimation *m_turn;
};
