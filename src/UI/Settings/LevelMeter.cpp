/*
 * Draws the input level as a row of bars: litCount turns a level into a number of lit bars, and
 * paintEvent draws those as an arch with a hue gradient and the rest as short faint stubs.
 */
#include "UI/Settings/LevelMeter.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

LevelMeter::LevelMeter(qreal level, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_level(level)
    , m_dark(dark)
{
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LevelMeter::setLevel(qreal level)
{
    // Both sides are shifted by 1 because qFuzzyCompare fails near zero; a change too small to see
    // skips the repaint.
    if (qFuzzyCompare(level + 1, m_level + 1))
        return;
    m_level = level;
    update();
}

int LevelMeter::litCount(qreal level)
{
    if (!std::isfinite(level))
        return 0;
    // Truncates: 0.5 lights int(18.0) = 18 bars. NaN or infinity lights none, negatives clamp to 0
    // and values above 1 to 36.
    return std::clamp(int(level * barCount), 0, barCount);
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qreal spacing = 2;
    // At 200 wide the 35 gaps take 70 points, leaving (200 − 70) / 36 ≈ 3.6 per bar.
    const qreal barWidth = (width() - spacing * (barCount - 1)) / barCount;
    const int lit = litCount(m_level);
    const QColor unlit = m_dark ? QColor(255, 255, 255, int(0.08 * 255)) : QColor(0x0A, 0x12, 0x13, int(0.06 * 255));
    for (int i = 0; i < barCount; ++i) {
        const qreal t = qreal(i) / barCount;
        const qreal x = i * (barWidth + spacing);
        if (i < lit) {
            // A half sine over the row: 4 points at the left edge, 16 at the middle bar (t = 0.5).
            const qreal h = std::sin(t * M_PI) * 12 + 4;
            const QRectF bar(x, height() - h, barWidth, h);
            // Hue runs from 260° on the left towards 200° on the right.
            const qreal hue = (260 - 60 * t) / 360;
            QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
            fill.setColorAt(0, QColor::fromHsvF(float(hue), 0.75f, 0.6f));
            fill.setColorAt(1, QColor::fromHsvF(float(hue), 0.75f, 0.5f));
            // Opacity starts at 0.3 × 0.15 + 0.85 = 0.895 on the left and reaches 1 from t = 0.5
            // onwards.
            p.setOpacity(std::min(t * 1.4 + 0.3, 1.0) * 0.15 + 0.85);
            p.fillRect(bar, fill);
        } else {
            p.setOpacity(1);
            p.fillRect(QRectF(x, height() - 4, barWidth, 4), unlit);
        }
    }
}
