/*
 * Paints three dots and brightens one of them, which advances one place on each timer tick. The
 * timer runs only between a show event and a hide event. The timer lambda and showEvent() both
 * write m_phase, and paintEvent() reads it through dotOpacity().
 */
#include "Features/Meetings/Chat/TypingIndicator.h"

#include <QPainter>

#include <cmath>

TypingIndicator::TypingIndicator(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    m_timer.setInterval(kTickMs);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Cycles 0, 1, 2, 0. update() schedules a repaint rather than painting at once.
        m_phase = (m_phase + 1) % 3;
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TypingIndicator::setColor(const QColor &color)
{
    m_color = color;
    update();
}

// With kDot 6 and kGap 4 this gives 26 by 6 pixels.
QSize TypingIndicator::sizeHint() const { return QSize(int(std::ceil(3 * kDot + 2 * kGap)), int(kDot)); }

void TypingIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_phase = 0;
    m_timer.start();
}

void TypingIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void TypingIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal top = (height() - kDot) / 2;
    for (int i = 0; i < 3; ++i) {
        QColor c = m_color;
        // Scales the colour's own alpha, so a colour at 0.5 alpha gives dots of 0.45 and 0.15.
        c.setAlphaF(float(c.alphaF() * dotOpacity(i)));
        p.setBrush(c);
        p.drawEllipse(QRectF(i * (kDot + kGap), top, kDot, kDot));
    }
}
