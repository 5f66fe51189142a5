/*
 * Draws an indeterminate spinner of twelve spokes around the widget's centre. A looping
 * QVariantAnimation counts from 0 to 12 once per second, and each new whole step repaints with a
 * different leading spoke. The animation starts in showEvent, unless TMotion::instant() is true,
 * and stops in hideEvent. With animations off the spinner keeps whatever step it last had, which
 * is 0 when it has never turned.
 */
#include "DesignSystem/Controls/TSpinner.h"

#include "DesignSystem/Theme/TMotion.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kSpokes = 12;
constexpr int kTurnMs = 1000;
} // namespace

TSpinner::TSpinner(qreal side, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_color(color)
    , m_turn(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_turn->setStartValue(0);
    m_turn->setEndValue(kSpokes);
    m_turn->setDuration(kTurnMs);
    // A loop count of −1 repeats the turn with no end.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // The modulo folds the end value 12 back to 0, so the last frame matches the first. The
        // repaint happens only when the whole step changes, about twelve times a second, not on
        // every animation tick.
        const int step = v.toInt() % kSpokes;
        if (step != m_step) {
            m_step = step;
            update();
        }
    });
}

void TSpinner::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize TSpinner::sizeHint() const
{
    const int side = int(std::ceil(m_side));
    return QSize(side, side);
}

void TSpinner::showEvent(QShowEvent *event)
{
    if (!TMotion::instant())
        m_turn->start();
    QWidget::showEvent(event);
}

void TSpinner::hideEvent(QHideEvent *event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

void TSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the origin to the centre lets each spoke be drawn straight up and then rotated into
    // place.
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = m_side / 2;
    const qreal inner = outer * 0.5;
    // A stroke of 11 % of the side, but never under 1.2. Example: side 16 gives 1.76, side 8 gives
    // 1.2.
    const qreal thickness = std::max<qreal>(1.2, m_side * 0.11);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is strongest; the ones behind it fade.
        const int age = (m_step - i + kSpokes) % kSpokes;
        QColor c = m_color;
        // Alpha falls linearly from the colour's own alpha at age 0 to a quarter of it at age 11.
        // Example: with m_step 3, spoke 1 has age 2 and gets 1 − 0.75·2/11 ≈ 0.86 of the alpha.
        c.setAlphaF(float(m_color.alphaF() * (1.0 - 0.75 * age / (kSpokes - 1))));
        p.setPen(QPen(c, thickness, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 360.0 / kSpokes);
        // The outer end is pulled in by half the thickness, so the round cap ends exactly at the
        // outer radius.
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2));
        p.restore();
    }
}
