#pragma once

#include <QWidget>
#include <functional>

// A horizontal slider over 0 to 1 that takes the width it is given. A touch
// or drag sets the value to the pointer position at once; nothing animates.
class TSlider : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool gradient READ gradient WRITE setGradient)

public:
    explicit TSlider(double value = 0, bool dark = false, bool gradient = false, QWidget *parent = nullptr);

    double value() const { return m_value; }
    // The owner may store any value; the fill follows it, the thumb stays on the track.
    void setValue(double value);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    // Kept for callers; the look is the same either way.
    bool gradient() const { return m_gradient; }
    void setGradient(bool gradient) { m_gradient = gradient; }

    // The value a touch at x (in the control's own coordinates) writes.
    static double valueForPosition(qreal x, qreal width);
    // Leading edge of the thumb for a value on a track of width.
    static qreal thumbOffset(double value, qreal width);

    // Called on every change made by touch or drag.
    std::function<void(double)> onChange;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void valueChanged(double value);
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void touch(qreal x);

    double m_value;
    bool m_dark;
    bool m_gradient;
};
