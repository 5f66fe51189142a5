/*
 * Draws the newest levels as a centred row of rounded bars, eased through a LevelTween that
 * follows the recorder and repaints this widget. The widget is taller than the drawing by
 * overflow() above and below, and painting shifts into that margin, so the bar geometry works in
 * the drawing's own width and height. barCount and barHeights are static, so the row can be
 * measured without a widget.
 */
#include "UI/Capsule/LiveBars.h"

#include "UI/Capsule/HUDStyle.h"
#include "UI/Capsule/LevelTween.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

LiveBars::LiveBars(AudioRecorder *recorder, qreal width, qreal height, const QColor &color, qreal barWidth,
    qreal spacing, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
    , m_color(color)
    , m_barWidth(barWidth)
    , m_spacing(spacing)
    , m_levels(new LevelTween(this))
{
    // Clicks pass through the bars to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QMarginsF m = overflow();
    resize(int(std::ceil(width + m.left() + m.right())), int(std::ceil(height + m.top() + m.bottom())));
    m_levels->follow(recorder);
}

int LiveBars::barCount(qreal width, qreal barWidth, qreal spacing, qsizetype levelCount)
{
    const qreal pitch = barWidth + spacing;
    // A non-positive pitch gives no bars instead of a division by zero. For example, width 110
    // with pitch 5 fits 22 bars, which is then capped by the level count.
    const int fit = pitch > 0 ? int(std::max<qreal>(0, width / pitch)) : 0;
    return int(std::min<qsizetype>(fit, levelCount));
}

QList<qreal> LiveBars::barHeights(const QList<float> &levels, qreal width, qreal height, qreal barWidth, qreal spacing)
{
    using namespace HUDStyle::Bars;
    const int n = barCount(width, barWidth, spacing, levels.size());
    QList<qreal> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Takes the last n levels, so the newest level lands in the rightmost bar.
        const qreal sample = levels[levels.size() - n + i];
        // i / n rather than i / (n - 1): the row leans slightly, as designed.
        const qreal envelope = envelopeBase + envelopeSwing * std::sin(M_PI * i / std::max(n, 1));
        // The envelope rises from 0.7 at the left toward 1.0 mid-row. For example, height 20,
        // sample 0.5 and envelope 1.0 give 20 × 0.5 × 1.3 = 13 points, and a silent bar keeps the
        // 3-point floor.
        out.append(std::max(envelope * height * sample * gain, minHeight));
    }
    return out;
}

void LiveBars::setLevels(const QList<float> &levels) { m_levels->setLevels(levels); }

void LiveBars::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QMarginsF LiveBars::overflow() const
{
    // The tallest bar is gain x height, centred on the row.
    const qreal spill = std::ceil(m_height * (HUDStyle::Bars::gain - 1) / 2) + 1;
    return { 0, spill, 0, spill };
}

bool LiveBars::isAnimating() const { return m_levels->isAnimating(); }

void LiveBars::hideEvent(QHideEvent *event)
{
    // A hidden widget settles at the target, so no ease keeps running unseen.
    m_levels->settle();
    QWidget::hideEvent(event);
}

void LiveBars::paintEvent(QPaintEvent *)
{
    const QList<qreal> heights = barHeights(m_levels->current(), m_width, m_height, m_barWidth, m_spacing);
    const qsizetype n = heights.size();
    if (n == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the origin to the drawing's frame inside the overflow margin.
    p.translate(overflow().left(), overflow().top());
    const qreal rowWidth = n * m_barWidth + (n - 1) * m_spacing;
    qreal x = (m_width - rowWidth) / 2;
    const qreal mid = m_height / 2;
    for (qreal h : heights) {
        QPainterPath bar;
        // Half the narrower side as the radius turns a short bar into a capsule or circle.
        const qreal r = std::min(m_barWidth, h) / 2;
        bar.addRoundedRect(QRectF(x, mid - h / 2, m_barWidth, h), r, r);
        p.fillPath(bar, m_color);
        x += m_barWidth + m_spacing;
    }
}
