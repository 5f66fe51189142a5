/*
 * Eases a drawing's level window from what is on screen toward each newly set window. setLevels
 * stores the start and target and restarts a 0-to-1 animation; each step stores the progress,
 * repaints the owner and emits changed, and current() blends the two windows by that progress.
 * follow() keeps at most one recorder connection at a time, replacing the previous one.
 */
#include "UI/Capsule/LevelTween.h"

#include "Core/Audio/AudioRecorder.h"
#include "DesignSystem/Theme/TMotion.h"
#include "UI/Capsule/HUDStyle.h"

#include <QVariantAnimation>
#include <QWidget>

LevelTween::LevelTween(QWidget *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_ease(new QVariantAnimation(this))
{
    m_ease->setStartValue(0.0);
    m_ease->setEndValue(1.0);
    m_ease->setDuration(HUDStyle::levelAnimationMs);
    m_ease->setEasingCurve(TMotion::easeOut());
    connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        m_owner->update();
        Q_EMIT changed();
    });
}

void LevelTween::follow(AudioRecorder *recorder)
{
    disconnect(m_source);
    if (!recorder)
        return;
    m_source
        = connect(recorder, &AudioRecorder::levelsChanged, this, [this, recorder] { setLevels(recorder->levels()); });
    setLevels(recorder->levels());
}

void LevelTween::setLevels(const QList<float> &levels)
{
    // An unchanged target with no ease running needs no work; during an ease, the same target
    // restarts it from the blended window.
    if (levels == m_to && !isAnimating())
        return;
    // Windows of different lengths cannot be blended element by element, so a length change jumps
    // straight to the new window.
    const bool animate = !TMotion::instant() && m_owner->isVisible() && levels.size() == m_to.size();
    m_from = animate ? current() : levels;
    m_to = levels;
    m_ease->stop();
    // Progress 1 makes current() return the target at once.
    m_progress = animate ? 0 : 1;
    if (animate)
        m_ease->start();
    m_owner->update();
    Q_EMIT changed();
}

QList<float> LevelTween::current() const
{
    if (m_progress >= 1 || m_from.size() != m_to.size())
        return m_to;
    QList<float> out(m_to.size());
    for (qsizetype i = 0; i < m_to.size(); ++i)
        out[i] = float(m_from[i] + (m_to[i] - m_from[i]) * m_progress);
    return out;
}

bool LevelTween::isAnimating() const { return m_ease->state() == QAbstractAnimation::Running; }

void LevelTween::settle()
{
    m_ease->stop();
    // Copying the target into the start keeps current() on the target even if progress is later
    // lowered.
    m_progress = 1;
    m_from = m_to;
}
