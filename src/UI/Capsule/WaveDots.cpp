/*
 * Draws the newest levels as a centred row of circles, each diameter scaled between a minimum and
 * the widget's height. A LevelTween supplies the current levels. diameters() and rowWidth() are
 * pure helpers that frameSize() and paintEvent() share. On each change of the tween, the row's
 * width is compared with the last one seen, and frameWidthChanged() is emitted when it differs.
 */
#include "UI/Capsule/WaveDots.h"

#include "UI/Capsule/HUDStyle.h"
#include "UI/Capsule/LevelTween.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

WaveDots::WaveDots(AudioRecorder *recorder, qreal height, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_height(height)
    , m_color(color)
    , m_levels(new LevelTween(this))
{
    using namespace HUDStyle::Dots;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The widget is sized for the widest possible row: maxSamples dots at full height plus the
    // gaps between them.
    resize(int(std::ceil(maxSamples * height + (maxSamples - 1) * gap)), int(std::ceil(height)));
    connect(m_levels, &LevelTween::changed, this, [this] {
        const qreal w = frameSize().width();
        // Adding 1 to both sides keeps qFuzzyCompare usable near zero, where comparing two tiny
        // widths directly would call them different.
        if (!qFuzzyCompare(w + 1, m_lastWidth + 1)) {
            m_lastWidth = w;
            Q_EMIT frameWidthChanged();
        }
    });
    m_levels->follow(recorder);
    // The starting width is recorded after follow(), so the next tween change compares against it.
    m_lastWidth = frameSize().width();
}

QList<qreal> WaveDots::diameters(const QList<float> &levels, qreal height)
{
    using namespace HUDStyle::Dots;
    // Only the newest maxSamples levels are drawn, so the loop starts n entries from the end.
    const qsizetype n = std::min<qsizetype>(levels.size(), maxSamples);
    QList<qreal> out;
    out.reserve(n);
    for (qsizetype i = levels.size() - n; i < levels.size(); ++i)
        out.append(std::max((height - minDiameter) * levels[i] + minDiameter, minDiameter));
    return out;
}

qreal WaveDots::rowWidth(const QList<qreal> &diameters)
{
    qreal w = 0;
    for (qreal d : diameters)
        w += d;
    // The width is the sum of the diameters plus one gap between each pair of neighbours: three
    // dots of 4 with a gap of 2 give 12 + 4 = 16. An empty list gives 0, not minus one gap.
    return diameters.isEmpty() ? 0 : w + (diameters.size() - 1) * HUDStyle::Dots::gap;
}

void WaveDots::setLevels(const QList<float> &levels) { m_levels->setLevels(levels); }

void WaveDots::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSizeF WaveDots::frameSize() const { return { rowWidth(diameters(m_levels->current(), m_height)), m_height }; }

bool WaveDots::isAnimating() const { return m_levels->isAnimating(); }

void WaveDots::hideEvent(QHideEvent *event)
{
    m_levels->settle();
    QWidget::hideEvent(event);
}

void WaveDots::paintEvent(QPaintEvent *)
{
    const QList<qreal> ds = diameters(m_levels->current(), m_height);
    const qreal row = rowWidth(ds);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // The row is centred in the widget, which is as wide as the widest row, and each dot is
    // centred vertically.
    qreal x = (width() - row) / 2;
    for (qreal d : ds) {
        p.drawEllipse(QRectF(x, (m_height - d) / 2, d, d));
        x += d + HUDStyle::Dots::gap;
    }
}
