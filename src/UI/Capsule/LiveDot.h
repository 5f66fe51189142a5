#pragma once

#include <QMarginsF>
#include <QWidget>

class QVariantAnimation;

// The red recording dot, pulsing between 0.85 and 1.15 of its size while it
// is on screen. Each showing starts the pulse from the small end.
class LiveDot : public QWidget
{
    Q_OBJECT

public:
    explicit LiveDot(qreal size, QWidget *parent = nullptr);

    QSizeF frameSize() const { return { m_size, m_size }; }
    QMarginsF overflow() const;
    qreal scale() const { return m_scale; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_size;
    qreal m_scale;
    QVariantAnimation *m_pulse;
};
