/*
 * Draws the brand mark into a given square: a rounded square filled with the strong brand
 * gradient, a translucent white rim just inside its edge, and a centred row of dark rounded bars.
 * The corner radius, bar width and spacing all scale with the square's side, so one call serves
 * any size. The painter's state is saved and restored around the drawing.
 */
#include "UI/Tray/MenuBarBrandMark.h"

#include "DesignSystem/Theme/TTheme.h"
#include "UI/Tray/MenuBarStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace S = MenuBarStyle::Icon;

QPainterPath MenuBarBrandMark::shape(const QRectF &square)
{
    QPainterPath path;
    const qreal r = S::cornerRatio * square.width();
    path.addRoundedRect(square, r, r);
    return path;
}

void MenuBarBrandMark::paint(QPainter &painter, const QRectF &square, const QList<qreal> &barHeights)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = square.width();
    // One grid unit in pixels; bar widths, gaps and heights are all multiplied by it.
    const qreal u = side / S::grid;

    painter.fillPath(shape(square), TTheme::brandGradientStrong(square));
    const qreal half = S::rimWidth / 2;
    const QRectF rim = square.adjusted(half, half, -half, -half);
    const qreal rimRadius = S::cornerRatio * side - half;
    QColor rimColor(Qt::white);
    rimColor.setAlphaF(S::rimAlpha);
    painter.setPen(QPen(rimColor, S::rimWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rim, rimRadius, rimRadius);

    const qreal barW = S::barWidth * u;
    const qreal gap = S::barSpacing * u;
    const int n = int(barHeights.size());
    // n bar widths plus n-1 gaps; for example, 3 bars give 3 widths and 2 gaps. With no bars the
    // width is zero and the loop draws nothing.
    const qreal rowW = n * barW + std::max(0, n - 1) * gap;
    qreal x = square.center().x() - rowW / 2;
    QColor bar(Qt::black);
    bar.setAlphaF(S::barAlpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bar);
    for (qreal h : barHeights) {
        // A bar is never shorter than it is wide, so a zero height still shows as a round dot.
        const qreal barH = std::max(barW, h * u);
        const QRectF r(x, square.center().y() - barH / 2, barW, barH);
        painter.drawRoundedRect(r, barW / 2, barW / 2);
        x += barW + gap;
    }
    painter.restore();
}
