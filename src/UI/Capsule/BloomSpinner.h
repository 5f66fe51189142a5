#pragma once

#include <QColor>
#include <QMarginsF>
#include <QWidget>

class QVariantAnimation;

// A quarter arc in the accent turning clockwise around a faint ring, once
// every 0.8 s while on screen.
class BloomSpinner : public QWidget
{
    Q_OBJECT

public:
    BloomSpinner(qreal size, const QColor &accent, QWidget *parent = nullptr);

    void setAccent(const QColor &accent);
    QSizeF frameSize() const { return { m_size, m_size }; }
    QMarginsF overflow() const;
    qreal angle() const { return m_angle; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_size;
    QColor m_accent;
    qreal m_angle = 0;
    QVariantAnimation *m_turn;
};
