/*
 * Paints the red recording dot with its glow and pulses its size between smallScale and largeScale
 * in a looping animation. The pulse starts in showEvent and stops in hideEvent, so it runs only
 * while the widget is shown. The widget is sized with overflow() around the dot so the largest dot
 * and its shadow fit, and painting centres the dot in the whole widget.
 */
#include "UI/Capsule/LiveDot.h"

#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TShadow.h"
#include "UI/Capsule/HUDStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

using namespace HUDStyle::LiveDot;

LiveDot::LiveDot(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_scale(largeScale)
    , m_pulse(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QMarginsF m = overflow();
    resize(int(std::ceil(size + m.left() + m.right())), int(std::ceil(size + m.top() + m.bottom())));
    // One loop is a grow and a shrink, each eased in and out.
    m_pulse->setStartValue(0.0);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(2 * halfCycleMs);
    // A loop count of -1 repeats until hideEvent stops it.
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal phase = v.toReal();
        // Phase 0 to 0.5 maps to 0 to 1 (grow) and phase 0.5 to 1 maps back to 0 (shrink), so one
        // 1600 ms loop is one full pulse.
        const qreal t = TMotion::easeInOut().valueForProgress(phase < 0.5 ? phase * 2 : (1 - phase) * 2);
        m_scale = smallScale + (largeScale - smallScale) * t;
        update();
    });
}

QMarginsF LiveDot::overflow() const
{
    // Room for the grown dot and its glow.
    const qreal m = std::ceil(m_size * (largeScale - 1) / 2 + 3 * shadowRadius);
    return { m, m, m, m };
}

bool LiveDot::isAnimating() const { return m_pulse->state() == QAbstractAnimation::Running; }

void LiveDot::showEvent(QShowEvent *event)
{
    // With motion off, the dot holds its large size and never pulses.
    if (TMotion::instant()) {
        m_scale = largeScale;
    } else {
        m_scale = smallScale;
        m_pulse->start();
    }
    QWidget::showEvent(event);
}

void LiveDot::hideEvent(QHideEvent *event)
{
    // Stopping here lets the next show restart the pulse from the small end.
    m_pulse->stop();
    QWidget::hideEvent(event);
}

void LiveDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal d = m_size * m_scale;
    const QPointF centre(width() / 2.0, height() / 2.0);
    QPainterPath dot;
    dot.addEllipse(centre, d / 2, d / 2);
    TShadow::paint(p, dot, colorFromHex(colorHex, shadowAlpha), shadowRadius, QPointF());
    p.fillPath(dot, colorFromHex(colorHex));
}
