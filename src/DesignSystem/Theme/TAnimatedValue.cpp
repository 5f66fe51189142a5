/*
 * Holds one number that a QVariantAnimation drives toward a target, and emits valueChanged only
 * when the number really changes. animateTo starts or skips a run; jumpTo stops any run and sets
 * the value at once.
 */
#include "DesignSystem/Theme/TAnimatedValue.h"

#include "DesignSystem/Theme/TMotion.h"

#include <QVariantAnimation>
#include <QWidget>

TAnimatedValue::TAnimatedValue(qreal initial, QObject *parent)
    : QObject(parent)
    , m_value(initial)
    , m_target(initial)
    , m_animation(new QVariantAnimation(this))
{
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { set(v.toReal()); });
}

bool TAnimatedValue::isRunning() const { return m_animation->state() == QAbstractAnimation::Running; }

void TAnimatedValue::animateTo(qreal target, int durationMs, const QEasingCurve &easing)
{
    const auto *widget = qobject_cast<const QWidget *>(parent());
    if (TMotion::instant() || durationMs <= 0 || (widget && !widget->isVisible())) {
        jumpTo(target);
        return;
    }
    // Adding 1 lets qFuzzyCompare work near zero. A repeated request for the same target neither
    // restarts a running animation nor starts one when the value is already there.
    if (qFuzzyCompare(target + 1, m_target + 1) && (isRunning() || qFuzzyCompare(m_value + 1, target + 1)))
        return;
    m_animation->stop();
    m_target = target;
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->setDuration(durationMs);
    m_animation->setEasingCurve(easing);
    m_animation->start();
}

void TAnimatedValue::jumpTo(qreal target)
{
    m_animation->stop();
    m_target = target;
    set(target);
}

void TAnimatedValue::set(qreal value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}
