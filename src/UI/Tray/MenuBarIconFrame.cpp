/*
 * Renders one tray icon frame into a transparent square image at a given device pixel ratio, and
 * builds a byte key from the frame's fields. The image holds the brand mark centred on the canvas,
 * an optional glow behind it, a recording dot or error badge at the upper right, and an update dot
 * at the upper left. key writes the same fields that render reads, with bar heights and glow
 * radius rounded to quarter units.
 */
#include "UI/Tray/MenuBarIconFrame.h"

#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TShadow.h"
#include "UI/Tray/MenuBarBrandMark.h"
#include "UI/Tray/MenuBarStyle.h"

#include <QDataStream>
#include <QIODevice>
#include <QPainter>

#include <cmath>

namespace S = MenuBarStyle::Icon;

namespace {
// A filled red circle with a translucent black ring. The ring is inset by half its width so the
// stroke stays inside the dot.
void paintDot(QPainter &p, QPointF centre, qreal diameter)
{
    const QRectF r(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    p.setPen(Qt::NoPen);
    p.setBrush(colorFromHex(S::red));
    p.drawEllipse(r);
    const qreal half = S::dotBorderWidth / 2;
    QColor border(Qt::black);
    border.setAlphaF(S::dotBorderAlpha);
    p.setPen(QPen(border, S::dotBorderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(half, half, -half, -half));
}
} // namespace

QImage MenuBarIconFrame::render(qreal dpr) const
{
    // The small epsilon keeps a side asked for in whole pixels from growing by one.
    const int side = int(std::ceil(S::canvas * dpr - 1e-6));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // The 32 x 22 area sits in the middle of the square canvas.
    const QPointF centre(S::canvas / 2, S::canvas / 2);
    const QRectF markRect(centre.x() - S::markSize / 2, centre.y() - S::markSize / 2, S::markSize, S::markSize);
    // An invalid glow colour means no glow. It is painted before the mark so the mark covers its
    // centre.
    if (glow.isValid())
        TShadow::paint(p, MenuBarBrandMark::shape(markRect), glow, glowRadius, QPointF(0, 0));
    MenuBarBrandMark::paint(p, markRect, heights);

    const QPointF upperRight(centre.x() + S::badgeOffset, centre.y() - S::badgeOffset);
    const QPointF upperLeft(centre.x() - S::badgeOffset, centre.y() - S::badgeOffset);
    // badge holds a single value, so at most one of the recording dot and the error badge is
    // drawn. The update dot is independent and can appear with either.
    if (badge == Badge::recording)
        paintDot(p, upperRight, S::dotBadge);
    if (badge == Badge::error) {
        const QRectF r(
            upperRight.x() - S::errorBadge / 2, upperRight.y() - S::errorBadge / 2, S::errorBadge, S::errorBadge);
        p.setPen(Qt::NoPen);
        p.setBrush(colorFromHex(S::errorRed));
        p.drawEllipse(r);
        // A default-constructed QFont with only pixel size and weight set, so the glyph's family
        // follows the application default.
        QFont f;
        f.setPixelSize(int(S::errorGlyphSize));
        f.setWeight(QFont::Black);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("!"));
    }
    if (updateDot)
        paintDot(p, upperLeft, S::dotBadge);
    return image;
}

QByteArray MenuBarIconFrame::key() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Stored in quarter units, so 7.3 becomes 29 and heights less than a quarter apart can share a
    // key. An invalid glow writes 0.
    for (const qreal h : heights)
        s << qint16(std::lround(h * 4));
    s << (glow.isValid() ? glow.rgba() : 0u) << qint16(std::lround(glowRadius * 4)) << qint8(badge) << updateDot;
    return out;
}
