/*
 * Draws audio levels as one filled shape, mirrored about the horizontal midline. A LevelTween made
 * here follows the recorder and holds the current levels. paintEvent passes them to the static
 * outline() and fills the result in the current colour. The frame is fixed by the width and height
 * given at construction, and hiding the widget calls settle() on the tween.
 */
#include "UI/Capsule/WaveCurve.h"

#include "UI/Capsule/HUDStyle.h"
#include "UI/Capsule/LevelTween.h"

#include <QPainter>

#include <cmath>

WaveCurve::WaveCurve(AudioRecorder *recorder, qreal width, qreal height, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
    , m_color(color)
    , m_levels(new LevelTween(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The fractional frame is rounded up, so the whole curve fits in whole pixels.
    resize(int(std::ceil(width)), int(std::ceil(height)));
    m_levels->follow(recorder);
}

QPainterPath WaveCurve::outline(const QList<float> &levels, QSizeF size)
{
    QPainterPath path;
    const qsizetype n = levels.size();
    if (n < 2)
        return path;
    path.setFillRule(Qt::WindingFill);
    const qreal mid = size.height() * 0.5;
    // n levels span the full width in n - 1 equal steps: five levels on a canvas 100 wide sit at x
    // 0, 25, 50, 75 and 100.
    const qreal step = size.width() / qreal(n - 1);
    // A level of 1 reaches amplitude times half the height from the middle; a level of 0 puts both
    // edges on the midline.
    const qreal reach = HUDStyle::Wave::amplitude * mid;
    auto top = [&](qsizetype i) { return QPointF(i * step, mid - reach * levels[i]); };
    auto bottom = [&](qsizetype i) { return QPointF(i * step, mid + reach * levels[i]); };
    path.moveTo(top(0));
    for (qsizetype i = 1; i < n; ++i) {
        // The control point halfway along keeps each piece straight, as designed.
        const QPointF a = top(i - 1), b = top(i);
        path.quadTo((a + b) / 2, b);
    }
    // The lower edge runs back from right to left through the mirrored points, so the shape closes
    // without crossing itself.
    for (qsizetype i = n - 1; i >= 0; --i)
        path.lineTo(bottom(i));
    path.closeSubpath();
    return path;
}

void WaveCurve::setLevels(const QList<float> &levels) { m_levels->setLevels(levels); }

void WaveCurve::setColor(const QColor &color)
{
    m_color = color;
    update();
}

bool WaveCurve::isAnimating() const { return m_levels->isAnimating(); }

void WaveCurve::hideEvent(QHideEvent *event)
{
    m_levels->settle();
    QWidget::hideEvent(event);
}

void WaveCurve::paintEvent(QPaintEvent *)
{
    const QPainterPath path = outline(m_levels->current(), frameSize());
    // Fewer than two levels give an empty path, and nothing is painted.
    if (path.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, m_color);
}
