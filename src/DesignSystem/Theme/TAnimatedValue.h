#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;

// One animated number that a widget paints from. Jumps straight to its target
// when animations are switched off (TMotion) or its widget is not visible.
class TAnimatedValue : public QObject
{
    Q_OBJECT

public:
    explicit TAnimatedValue(qreal initial, QObject *parent);

    qreal value() const { return m_value; }
    qreal target() const { return m_target; }
    bool isRunning() const;

    void animateTo(qreal target, int durationMs, const QEasingCurve &easing);
    void jumpTo(qreal target);

Q_SIGNALS:
    void valueChanged(qreal value);

private:
    void set(qreal value);

    qreal m_value;
    qreal m_target;
    QVariantAnimation *m_animation;
};
