/*
 * Spins an accent arc over a faint white ring by rotating the painter through an angle, fed by an
 * endlessly looping animation from 0 to 360. The animation runs only while the widget is shown,
 * and it is skipped when motion is instant, which leaves the arc still at its starting angle.
 */
#include "UI/Capsule/BloomSpinner.h"

#include "DesignSystem/Theme/TMotion.h"
#include "UI/Capsule/HUDStyle.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

using namespace HUDStyle::Spinner;

BloomSpinner::BloomSpinner(qreal size, const QColor &accent, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_accent(accent)
    , m_turn(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QMarginsF m = overflow();
    // The widget grows by the overflow on every side, so the arc's stroke, centred on the frame's
    // edge, is not clipped.
    resize(int(std::ceil(size + m.left() + m.right())), int(std::ceil(size + m.top() + m.bottom())));
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(turnMs);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        update();
    });
}

void BloomSpinner::setAccent(const QColor &accent)
{
    m_accent = accent;
    update();
}

QMarginsF BloomSpinner::overflow() const
{
    // Half the stroke spills past the frame; a whole line width, rounded up, leaves room for it on
    // every side.
    const qreal m = std::ceil(lineWidth);
    return { m, m, m, m };
}

bool BloomSpinner::isAnimating() const { return m_turn->state() == QAbstractAnimation::Running; }

void BloomSpinner::showEvent(QShowEvent *event)
{
    m_angle = 0;
    if (!TMotion::instant())
        m_turn->start();
    QWidget::showEvent(event);
}

void BloomSpinner::hideEvent(QHideEvent *event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

void BloomSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const qreal r = m_size / 2;
    QColor ring(Qt::white);
    ring.setAlphaF(float(ringAlpha));
    // The ring sits inside the frame; the arc is centred on the frame's edge.
    p.setPen(QPen(ring, lineWidth));
    p.drawEllipse(QPointF(), r - lineWidth / 2, r - lineWidth / 2);
    // The rotation comes after the ring is drawn, so only the arc turns.
    p.rotate(m_angle);
    p.setPen(QPen(m_accent, lineWidth, Qt::SolidLine, Qt::RoundCap));
    // From three o'clock a quarter turn clockwise (Qt counts angles anticlockwise).
    p.drawArc(QRectF(-r, -r, 2 * r, 2 * r), 0, int(-360 * 16 * arcFraction));
}
