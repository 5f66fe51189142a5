/*
 * Draws a check mark, a warning sign or an hourglass with QPainter shapes instead of rendering an
 * emoji character. Each shape sits in a centred square inset by 6% of its side. The constructor
 * fixes the widget to the square that sizeHint derives from the point size. paintEvent scales
 * every coordinate from that square, so the proportions hold at any size. text() only reports
 * which emoji character a kind corresponds to; painting never reads it.
 */
#include "Features/Meetings/Dictaphone/DictaphoneResultGlyph.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// Fill colours shared by the kinds; kYellow also gives the sand in the hourglass, slightly
// darkened.
const QColor kGreen(0x34, 0xC7, 0x59);
const QColor kYellow(0xFF, 0xCC, 0x00);
const QColor kAmber(0xE8, 0x9A, 0x1C);
const QColor kInk(0x3A, 0x2E, 0x12);
} // namespace

DictaphoneResultGlyph::DictaphoneResultGlyph(Kind kind, qreal pointSize, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_size(pointSize)
{
    // Only the shapes are painted, so the sheet's own background shows around them.
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixed to the hint, so layouts can neither stretch nor squeeze the square.
    setFixedSize(sizeHint());
}

QString DictaphoneResultGlyph::text() const
{
    switch (m_kind) {
    case Kind::done:
        return QStringLiteral("✅");
    case Kind::warning:
        return QStringLiteral("⚠️");
    case Kind::hourglass:
        return QStringLiteral("⏳");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

QSize DictaphoneResultGlyph::sizeHint() const
{
    // ceil rounds up so a fractional side never clips the drawing: a point size of 36 gives
    // ceil(43.2) = 44 pixels per side.
    const int side = int(std::ceil(m_size * 1.2));
    return { side, side };
}

void DictaphoneResultGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side is used so the drawing stays square and centred even if the widget ends up
    // non-square.
    const qreal s = std::min(width(), height());
    const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
    // A 6% inset on every side keeps round caps and the triangle's thick outline inside the
    // widget.
    const QRectF r = box.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06);
    switch (m_kind) {
    case Kind::done: {
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        // The corner radius is 20% of the tile; the tick's three points are fractions of the same
        // tile, and its stroke is 12% of the tile wide.
        p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
        QPainterPath tick;
        tick.moveTo(r.left() + r.width() * 0.24, r.top() + r.height() * 0.52);
        tick.lineTo(r.left() + r.width() * 0.43, r.top() + r.height() * 0.70);
        tick.lineTo(r.left() + r.width() * 0.77, r.top() + r.height() * 0.32);
        p.setPen(QPen(Qt::white, r.width() * 0.12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case Kind::warning: {
        QPainterPath tri;
        tri.moveTo(r.center().x(), r.top() + r.height() * 0.06);
        tri.lineTo(r.right(), r.bottom() - r.height() * 0.06);
        tri.lineTo(r.left(), r.bottom() - r.height() * 0.06);
        tri.closeSubpath();
        // The triangle is stroked in its own fill colour with round joins, which rounds its
        // corners and widens it by half the pen width; the 6% insets at apex and base leave room
        // for that.
        p.setPen(QPen(kYellow, r.width() * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kYellow);
        p.drawPath(tri);
        // The exclamation mark in dark ink: a bar from 36% to 62% of the height, then a dot
        // centred at 77%.
        p.setPen(QPen(kInk, r.width() * 0.1, Qt::SolidLine, Qt::RoundCap));
        const qreal cx = r.center().x();
        p.drawLine(QPointF(cx, r.top() + r.height() * 0.36), QPointF(cx, r.top() + r.height() * 0.62));
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(cx, r.top() + r.height() * 0.77), r.width() * 0.06, r.width() * 0.06);
        break;
    }
    case Kind::hourglass: {
        // The glass is 62% of the tile wide, and its ends sit 10% in from the top and the bottom.
        const qreal w = r.width() * 0.62, left = r.center().x() - w / 2;
        const qreal top = r.top() + r.height() * 0.1, bottom = r.bottom() - r.height() * 0.1;
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        // The caps are 116% of the glass width and are drawn first, so the glass is painted over
        // them where the two overlap.
        p.drawRoundedRect(QRectF(left - w * 0.08, top - r.height() * 0.04, w * 1.16, r.height() * 0.09), 2, 2);
        p.drawRoundedRect(QRectF(left - w * 0.08, bottom - r.height() * 0.05, w * 1.16, r.height() * 0.09), 2, 2);
        QPainterPath glass;
        glass.moveTo(left, top);
        glass.lineTo(left + w, top);
        // The waist narrows to 16% of the glass width at the tile's centre.
        glass.lineTo(r.center().x() + w * 0.08, r.center().y());
        glass.lineTo(left + w, bottom);
        glass.lineTo(left, bottom);
        glass.lineTo(r.center().x() - w * 0.08, r.center().y());
        glass.closeSubpath();
        p.setPen(QPen(kAmber, r.width() * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0xD6, 0xEE, 0xFA));
        p.drawPath(glass);
        QPainterPath sand;
        // The sand is a small triangle resting on the bottom that peaks 20% of the tile's height
        // above it.
        sand.moveTo(left + w * 0.3, bottom - r.height() * 0.02);
        sand.lineTo(r.center().x(), bottom - r.height() * 0.2);
        sand.lineTo(left + w * 0.7, bottom - r.height() * 0.02);
        sand.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kYellow.darker(105));
        p.drawPath(sand);
        break;
    }
    }
}
