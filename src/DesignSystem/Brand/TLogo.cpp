/*
 * Paints the logo as a rounded square filled with the theme accent, overlaid with seven rounded
 * bars in translucent black. The bars are scaled from a fixed grid to the square's side. The
 * static paint routine does all the drawing, so other code can draw the mark into any square. The
 * widget keeps a fixed square size and a corner radius and centres its square before calling
 * paint.
 */
#include "DesignSystem/Brand/TLogo.h"

#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace S = TStyle::Logo;

namespace {
constexpr TLogo::Bar kBars[7] = {
    { 16, 34, 4 },
    { 22, 29, 14 },
    { 28, 22, 28 },
    { 34, 16, 40 },
    { 40, 24, 24 },
    { 46, 30, 12 },
    { 52, 34, 4 },
};
} // namespace

TLogo::TLogo(qreal size, std::optional<qreal> radius, QWidget *parent)
    : QWidget(parent)
    , m_size(-1)
    , m_radius(radius)
{
    setLogoSize(size);
    TTheme::followAccent(this);
}

void TLogo::setLogoSize(qreal size)
{
    // The widget side is rounded up so a fractional logo fits: a size of 40.5 gives a 41 x 41
    // widget.
    size = std::max<qreal>(0, size);
    if (size == m_size)
        return;
    m_size = size;
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    update();
}

qreal TLogo::cornerRadius() const { return m_radius ? *m_radius : m_size * S::radiusRatio; }

const TLogo::Bar (&TLogo::bars())[7] { return kBars; }

// i must be 0 to 6; s converts grid units to pixels for this side.
QRectF TLogo::barRect(int i, qreal size)
{
    const qreal s = size / S::grid;
    const Bar &b = kBars[i];
    return QRectF(b.x * s, b.y * s, S::barWidth * s, b.h * s);
}

void TLogo::paint(QPainter &painter, const QRectF &square, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TTheme::accentColor());
    painter.drawRoundedRect(square, radius, radius);
    // The bar corner radius scales with the square like the bars do.
    const qreal s = square.width() / S::grid;
    QPainterPath bars;
    for (int i = 0; i < 7; ++i)
        bars.addRoundedRect(
            barRect(i, square.width()).translated(square.topLeft()), S::barRadius * s, S::barRadius * s);
    // The bars are black with partial alpha, so they darken the accent beneath rather than replace
    // it.
    painter.fillPath(bars, QColor::fromRgbF(0, 0, 0, float(S::barAlpha)));
    painter.restore();
}

QSize TLogo::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void TLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The widget can be up to a pixel larger than m_size after rounding up, so the square is
    // centred in it.
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paint(p, square, cornerRadius());
}
