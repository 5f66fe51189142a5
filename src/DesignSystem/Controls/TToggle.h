#pragma once

#include <QAbstractButton>
#include <functional>

class TAnimatedValue;

// The on/off switch: an accent track with a black knob when on, a faint track
// with a white knob when off. A tap anywhere flips it.
class TToggle : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn NOTIFY onChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    explicit TToggle(bool on = false, bool dark = false, QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Owner changes animate like taps but do not call onChange.
    void setOn(bool on) { setChecked(on); }
    bool dark() const { return m_dark; }
    void setDark(bool dark);

    // 0 with the knob on the left, 1 on the right; moves during the animation.
    qreal knobPosition() const;

    // Called after a tap has changed the value, with the new value.
    std::function<void(bool)> onChange;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void onChanged(bool on);
    void darkChanged(bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void syncGlow();

    bool m_dark;
    TAnimatedValue *m_position;
};
