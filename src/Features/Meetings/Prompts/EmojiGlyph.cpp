/*
 * Paints four emoji as vector shapes in fixed colours, so they look alike whatever fonts are
 * installed. The size comes from the point size alone: sizeHint gives a square 1.2 times the point
 * size, and paintEvent draws into a square the size of the point size, centred in the widget's
 * current rect. Every shape is placed as a fraction of that side, so the drawing scales with it.
 * The widget ignores the mouse and uses its character as its accessible name.
 */
#include "Features/Meetings/Prompts/EmojiGlyph.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
// A glyph's square is its point size and a little more, like a line box.
constexpr qreal kFrameScale = 1.2;

// Fill and stroke colours of the shapes, fixed per emoji; nothing here follows a light or dark
// mode.
const QColor kWarnYellow(0xFF, 0xCC, 0x4D);
const QColor kWarnMark(0x23, 0x1F, 0x20);
const QColor kCheckGreen(0x5F, 0xB3, 0x36);
const QColor kHourFrame(0x8A, 0x5A, 0x3C);
const QColor kHourGlass(0xC6, 0xE3, 0xF5);
const QColor kHourSand(0xF4, 0xA6, 0x2A);
const QColor kPhones(0x5B, 0x60, 0x6A);
const QColor kPhonesCup(0xE0, 0x4E, 0x4E);
} // namespace

EmojiGlyph::EmojiGlyph(Kind kind, qreal pointSize, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_pointSize(pointSize)
{
    // Clicks pass to whatever lies under the glyph, and the fixed policy makes layouts keep the
    // square from sizeHint.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

QString EmojiGlyph::textOf(Kind kind)
{
    switch (kind) {
    case Kind::warning:
        return QStringLiteral("⚠️");
    case Kind::checkMark:
        return QStringLiteral("✅");
    case Kind::hourglass:
        return QStringLiteral("⏳");
    case Kind::headphones:
        return QStringLiteral("🎧");
    }
    // Reached only for a value outside the enum cases.
    return {};
}

QSize EmojiGlyph::sizeHint() const
{
    // Rounds up so the square is at least the scaled size; e.g. point size 13 gives 15.6 and a 16
    // by 16 hint.
    const int side = int(std::ceil(m_pointSize * kFrameScale));
    return QSize(side, side);
}

void EmojiGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The drawing fills the point size, centred in the frame.
    const qreal s = m_pointSize;
    // Example: a 16 by 16 widget with s 13 puts the box at (1.5, 1.5), 13 on a side.
    const QRectF box(QPointF(width() / 2.0 - s / 2, height() / 2.0 - s / 2), QSizeF(s, s));
    p.setPen(Qt::NoPen);

    switch (m_kind) {
    case Kind::warning: {
        QPainterPath tri;
        // The triangle is filled and stroked in the same yellow with a round join, which rounds
        // its corners; the stroke reaches half its width past the path, so the points sit slightly
        // inside the box.
        tri.moveTo(box.center().x(), box.top() + s * 0.06);
        tri.lineTo(box.right() - s * 0.02, box.bottom() - s * 0.08);
        tri.lineTo(box.left() + s * 0.02, box.bottom() - s * 0.08);
        tri.closeSubpath();
        p.setPen(QPen(kWarnYellow, s * 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kWarnYellow);
        p.drawPath(tri);
        // The pen is cleared so the mark is flat fills: a bar with a radius of half its width is a
        // pill, and a dot below it.
        p.setPen(Qt::NoPen);
        p.setBrush(kWarnMark);
        const qreal barW = s * 0.11;
        p.drawRoundedRect(
            QRectF(box.center().x() - barW / 2, box.top() + s * 0.32, barW, s * 0.34), barW / 2, barW / 2);
        p.drawEllipse(QPointF(box.center().x(), box.bottom() - s * 0.23), barW * 0.6, barW * 0.6);
        break;
    }
    case Kind::checkMark: {
        p.setBrush(kCheckGreen);
        // Rounded green square inset by 0.04 s on every side, corner radius 0.2 s.
        p.drawRoundedRect(box.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04), s * 0.2, s * 0.2);
        QPainterPath tick;
        tick.moveTo(box.left() + s * 0.26, box.top() + s * 0.52);
        tick.lineTo(box.left() + s * 0.43, box.top() + s * 0.69);
        tick.lineTo(box.left() + s * 0.75, box.top() + s * 0.33);
        // The tick is an open path; with the green brush still set it would be filled as a closed
        // shape.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        break;
    }
    case Kind::hourglass: {
        // The glass spans the box less 0.22 s at each side and 0.1 s at top and bottom; the cubic
        // sides pinch to 0.1 s wide at the middle.
        const qreal left = box.left() + s * 0.22, right = box.right() - s * 0.22;
        const qreal top = box.top() + s * 0.1, bottom = box.bottom() - s * 0.1;
        const qreal mid = box.center().y(), cx = box.center().x();
        QPainterPath glass;
        glass.moveTo(left + s * 0.03, top);
        glass.lineTo(right - s * 0.03, top);
        glass.cubicTo(right - s * 0.03, mid - s * 0.12, cx + s * 0.05, mid - s * 0.04, cx + s * 0.05, mid);
        glass.cubicTo(cx + s * 0.05, mid + s * 0.04, right - s * 0.03, mid + s * 0.12, right - s * 0.03, bottom);
        glass.lineTo(left + s * 0.03, bottom);
        glass.cubicTo(left + s * 0.03, mid + s * 0.12, cx - s * 0.05, mid + s * 0.04, cx - s * 0.05, mid);
        glass.cubicTo(cx - s * 0.05, mid - s * 0.04, left + s * 0.03, mid - s * 0.12, left + s * 0.03, top);
        p.setBrush(kHourGlass);
        p.drawPath(glass);
        // Sand: a little left above, a heap below.
        p.setBrush(kHourSand);
        QPainterPath upper;
        upper.moveTo(left + s * 0.14, mid - s * 0.16);
        upper.lineTo(right - s * 0.14, mid - s * 0.16);
        upper.lineTo(cx, mid - s * 0.01);
        upper.closeSubpath();
        p.drawPath(upper);
        QPainterPath lower;
        lower.moveTo(left + s * 0.06, bottom);
        // The lower heap is a quadratic hump from the bottom edge, its control point 0.26 s above
        // it.
        lower.quadTo(cx, bottom - s * 0.26, right - s * 0.06, bottom);
        lower.closeSubpath();
        p.drawPath(lower);
        // The frame bars come last so they cover the glass ends, reaching 0.06 s past its sides.
        p.setPen(QPen(kHourFrame, s * 0.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(left - s * 0.06, top), QPointF(right + s * 0.06, top));
        p.drawLine(QPointF(left - s * 0.06, bottom), QPointF(right + s * 0.06, bottom));
        break;
    }
    case Kind::headphones: {
        const qreal w = s * 0.1;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kPhones, w, Qt::SolidLine, Qt::RoundCap));
        const QRectF arc(box.left() + s * 0.14, box.top() + s * 0.12, s * 0.72, s * 0.8);
        // Angles are in sixteenths of a degree; 0 to 180 degrees counterclockwise is the ellipse's
        // upper half, the headband.
        p.drawArc(arc, 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kPhonesCup);
        // The cups run from 0.5 s to 0.86 s down, over the arc's ends at 0.52 s and x 0.14 s and
        // 0.86 s, so they hide them.
        const qreal cupW = s * 0.2, cupH = s * 0.36, cupY = box.top() + s * 0.5;
        p.drawRoundedRect(QRectF(box.left() + s * 0.08, cupY, cupW, cupH), cupW * 0.4, cupW * 0.4);
        p.drawRoundedRect(QRectF(box.right() - s * 0.08 - cupW, cupY, cupW, cupH), cupW * 0.4, cupW * 0.4);
        break;
    }
    }
}
