/*
 * Draws each TIcon as vector art on a 16-unit grid. paint saves the painter, maps that grid onto
 * the target frame, and passes a small Pen helper to draw. draw's switch builds each icon from
 * round-capped strokes, fills and, for a few icons, clip paths. The painter is restored at the
 * end, so the caller's pen, brush, transform and clip come back unchanged. All coordinates below
 * are grid units, and stroke widths scale with the frame like everything else.
 */
#include "DesignSystem/Icons/TIconArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace {

// Side of the design grid; a 32×32 frame scales every coordinate and stroke width by 2.
constexpr qreal kGrid = 16.0;
constexpr qreal kStroke = 1.5; // the medium weight of the design

// Pairs the painter with one colour, so every helper draws in that colour. stroke and fill each
// set pen and brush again, so calls can alternate in any order.
class Pen
{
public:
    Pen(QPainter &p, const QColor &color)
        : m_p(p)
        , m_color(color)
    {
    }

    void stroke(const QPainterPath &path, qreal width = kStroke)
    {
        m_p.setBrush(Qt::NoBrush);
        // Round caps and joins soften line ends and corners at every width.
        m_p.setPen(QPen(m_color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        m_p.drawPath(path);
    }
    void fill(const QPainterPath &path)
    {
        m_p.setPen(Qt::NoPen);
        // fillPath honours the path's own fill rule, which sparkleStar and the gear set on
        // purpose.
        m_p.fillPath(path, m_color);
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2, qreal width = kStroke)
    {
        QPainterPath path(QPointF(x1, y1));
        path.lineTo(x2, y2);
        stroke(path, width);
    }
    // An open polyline: it moves to the first point and draws lines to the rest, without closing.
    // An empty list strokes an empty path.
    void poly(std::initializer_list<QPointF> points, qreal width = kStroke)
    {
        QPainterPath path;
        bool first = true;
        for (const QPointF &pt : points) {
            if (first)
                path.moveTo(pt);
            else
                path.lineTo(pt);
            first = false;
        }
        stroke(path, width);
    }
    QPainter &painter() { return m_p; }
    QColor color() const { return m_color; }

private:
    QPainter &m_p;
    QColor m_color;
};

QPainterPath rounded(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    // Closed, so a fill covers the whole shape and a stroke would include the last edge back to
    // the first point.
    path.closeSubpath();
    return path;
}

// A four-pointed star with concave sides.
QPainterPath sparkleStar(qreal cx, qreal cy, qreal r)
{
    QPainterPath path(QPointF(cx, cy - r));
    const QPointF c(cx, cy);
    // Each quadratic edge bends toward the centre control point, which gives concave sides between
    // the four tips at distance r.
    path.quadTo(c, QPointF(cx + r, cy));
    path.quadTo(c, QPointF(cx, cy + r));
    path.quadTo(c, QPointF(cx - r, cy));
    path.quadTo(c, QPointF(cx, cy - r));
    path.closeSubpath();
    // Fatten the centre so the star reads at small sizes.
    path.addEllipse(c, r * 0.28, r * 0.28);
    // WindingFill makes the added centre disc add to the star; with odd-even filling its overlap
    // would become a hole.
    path.setFillRule(Qt::WindingFill);
    return path;
}

void mic(Pen &pen, bool filled)
{
    // The radius is half the width, so the capsule has fully round ends.
    const QPainterPath capsule = rounded(5.25, 1.25, 5.5, 9.0, 2.75);
    if (filled)
        pen.fill(capsule);
    else
        pen.stroke(capsule);
    QPainterPath cup;
    // The cup starts at 180°, the left end of its box, and sweeps +180° counter-clockwise through
    // the bottom to the right end, forming a U under the capsule.
    cup.arcMoveTo(QRectF(3.0, 3.0, 10.0, 9.5), 180);
    cup.arcTo(QRectF(3.0, 3.0, 10.0, 9.5), 180, 180);
    pen.stroke(cup);
    pen.line(8, 12.5, 8, 14.5);
    pen.line(5.5, 14.5, 10.5, 14.5);
}

void eyeShape(Pen &pen)
{
    QPainterPath almond(QPointF(1.0, 8.0));
    // Two cubic curves run from the left tip over the top to the right tip and back underneath,
    // forming the almond.
    almond.cubicTo(3.5, 3.0, 12.5, 3.0, 15.0, 8.0);
    almond.cubicTo(12.5, 13.0, 3.5, 13.0, 1.0, 8.0);
    pen.stroke(almond);
    pen.fill(circle(8, 8, 2.4));
}

QPainterPath commandLoop()
{
    // Top-left loop of the command sign: three quarters of a circle.
    QPainterPath path;
    const QRectF box(1.25, 1.25, 4.5, 4.5);
    // The loop starts at 0°, the box's right edge, and sweeps 270° counter-clockwise to the
    // bottom. That leaves the bottom-right quarter open, facing the centre square.
    path.arcMoveTo(box, 0);
    path.arcTo(box, 0, 270);
    return path;
}

void draw(Pen &pen, TIcon icon)
{
    // The raw painter is needed for the icons that clip or use a pen Pen cannot make.
    QPainter &p = pen.painter();
    switch (icon) {
    case TIcon::mic:
        mic(pen, false);
        break;
    case TIcon::micFill:
        mic(pen, true);
        break;
    case TIcon::video:
        pen.fill(rounded(0.75, 3.5, 10.5, 9.0, 2.25));
        pen.fill(polygon({ { 11.75, 7.0 }, { 15.25, 4.5 }, { 15.25, 11.5 }, { 11.75, 9.0 } }));
        break;
    case TIcon::gear: {
        QPainterPath teeth;
        const int n = 8;
        for (int i = 0; i < 2 * n; ++i) {
            // Sixteen segments alternate between radius 7.25 on even i (teeth) and 5.5 on odd i
            // (gaps). Each spans π/8 centred on i·π/8 and is trimmed by 0.08 rad at both ends, so
            // the joins between levels slant. Example: i 0 runs at radius 7.25 from −0.116 to
            // 0.116 rad.
            const qreal a0 = (i - 0.5) * M_PI / n;
            const qreal a1 = (i + 0.5) * M_PI / n;
            const qreal r = (i % 2 == 0) ? 7.25 : 5.5;
            const QPointF p0(8 + r * std::cos(a0 + 0.08), 8 + r * std::sin(a0 + 0.08));
            const QPointF p1(8 + r * std::cos(a1 - 0.08), 8 + r * std::sin(a1 - 0.08));
            if (i == 0)
                teeth.moveTo(p0);
            else
                teeth.lineTo(p0);
            teeth.lineTo(p1);
        }
        teeth.closeSubpath();
        teeth.addEllipse(QPointF(8, 8), 2.4, 2.4);
        // Odd-even filling makes the centre circle a hole.
        teeth.setFillRule(Qt::OddEvenFill);
        pen.fill(teeth);
        break;
    }
    case TIcon::history: {
        QPainterPath arc;
        const QRectF box(1.75, 1.75, 12.5, 12.5);
        arc.arcMoveTo(box, 160);
        // The negative sweep runs clockwise 300° from 160° to 220°, leaving a 60° gap on the left
        // side.
        arc.arcTo(box, 160, -300);
        pen.stroke(arc);
        QPointF tip;
        {
            // arcMoveTo on a throwaway path gives the arc's start point, where the arrowhead is
            // drawn.
            QPainterPath probe;
            probe.arcMoveTo(box, 160);
            tip = probe.currentPosition();
        }
        // The arrowhead's two strokes meet at the arc's start; the next polyline draws the clock
        // hands from the centre.
        pen.poly({ tip + QPointF(-1.9, -1.6), tip, tip + QPointF(2.3, -0.9) });
        pen.poly({ { 8, 4.75 }, { 8, 8 }, { 10.5, 9.75 } });
        break;
    }
    case TIcon::sparkle:
        // Three stars of falling size: a large one at lower left and two small ones to its upper
        // and lower right.
        pen.fill(sparkleStar(6.5, 9.5, 5.5));
        pen.fill(sparkleStar(12.25, 3.75, 2.75));
        pen.fill(sparkleStar(12.75, 12.5, 1.75));
        break;
    case TIcon::lock: {
        pen.fill(rounded(2.75, 7.0, 10.5, 8.0, 1.75));
        QPainterPath shackle(QPointF(5.0, 7.25));
        shackle.lineTo(5.0, 4.5);
        // From the top of the left post, the arc sweeps clockwise 180° over a 6-unit circle and
        // lands on the right post, with no connecting segment because the arc starts exactly at
        // the current point.
        shackle.arcTo(QRectF(5.0, 1.5, 6.0, 6.0), 180, -180);
        shackle.lineTo(11.0, 7.25);
        pen.stroke(shackle);
        break;
    }
    case TIcon::info:
        pen.stroke(circle(8, 8, 6.5));
        pen.fill(circle(8, 4.9, 1.0));
        // Slightly heavier than the default stroke, so the stem matches the weight of the dot.
        pen.line(8, 7.4, 8, 11.5, 1.6);
        break;
    case TIcon::waveform: {
        const qreal heights[] = { 3, 7, 11, 5.5, 9, 4, 1.5 };
        for (int i = 0; i < 7; ++i) {
            const qreal x = 2.0 + i * 2.0;
            // Seven bars 2 units apart, from x 2 to x 14, each centred on y 8. Example: i 2 is at
            // x 6 and runs from y 2.5 to y 13.5.
            pen.line(x, 8 - heights[i] / 2, x, 8 + heights[i] / 2, 1.4);
        }
        break;
    }
    case TIcon::check:
        pen.poly({ { 2.75, 8.5 }, { 6.25, 12.0 }, { 13.25, 4.25 } }, 1.75);
        break;
    case TIcon::xMark:
        pen.line(3.5, 3.5, 12.5, 12.5, 1.75);
        pen.line(12.5, 3.5, 3.5, 12.5, 1.75);
        break;
    case TIcon::eye:
        eyeShape(pen);
        break;
    case TIcon::eyeSlash: {
        QPainterPath slash(QPointF(2.25, 1.75));
        slash.lineTo(13.75, 14.25);
        QPainterPathStroker gap;
        // A band three strokes wide around the slash is cut out of the eye, so a clear gap
        // separates the eye's outline from the slash drawn on top afterwards.
        gap.setWidth(kStroke * 3);
        QPainterPath clip;
        clip.addRect(QRectF(0, 0, kGrid, kGrid));
        p.save();
        // IntersectClip keeps any clip the caller had already set in force.
        p.setClipPath(clip.subtracted(gap.createStroke(slash)), Qt::IntersectClip);
        eyeShape(pen);
        p.restore();
        pen.stroke(slash);
        break;
    }
    case TIcon::copy: {
        const QPainterPath front = rounded(5.5, 5.0, 8.75, 10.0, 1.75);
        QPainterPathStroker gap;
        gap.setWidth(kStroke * 2);
        QPainterPath clip;
        clip.addRect(QRectF(0, 0, kGrid, kGrid));
        p.save();
        // The clip removes the front page's area plus a two-stroke band around it. The back page
        // then shows only where it peeks out, with a gap before the front outline.
        p.setClipPath(clip.subtracted(front.united(gap.createStroke(front))), Qt::IntersectClip);
        pen.stroke(rounded(1.75, 1.25, 8.75, 10.0, 1.75));
        p.restore();
        pen.stroke(front);
        break;
    }
    case TIcon::trash: {
        pen.line(2.0, 3.75, 14.0, 3.75);
        // The lid handle sits on the lid line; the body below narrows toward the bottom.
        pen.poly({ { 6.0, 3.75 }, { 6.25, 1.75 }, { 9.75, 1.75 }, { 10.0, 3.75 } });
        pen.poly({ { 3.5, 3.75 }, { 4.5, 14.5 }, { 11.5, 14.5 }, { 12.5, 3.75 } });
        pen.line(6.75, 6.5, 6.75, 11.75, 1.2);
        pen.line(9.25, 6.5, 9.25, 11.75, 1.2);
        break;
    }
    case TIcon::search:
        pen.stroke(circle(6.75, 6.75, 4.75));
        // The handle is heavier than the lens ring.
        pen.line(10.25, 10.25, 14.25, 14.25, 2.0);
        break;
    case TIcon::chevDown:
        pen.poly({ { 3.0, 5.75 }, { 8.0, 10.75 }, { 13.0, 5.75 } }, 1.75);
        break;
    case TIcon::chevRight:
        pen.poly({ { 5.75, 3.0 }, { 10.75, 8.0 }, { 5.75, 13.0 } }, 1.75);
        break;
    case TIcon::chevUpDown:
        pen.poly({ { 4.75, 6.25 }, { 8.0, 3.0 }, { 11.25, 6.25 } }, 1.6);
        pen.poly({ { 4.75, 9.75 }, { 8.0, 13.0 }, { 11.25, 9.75 } }, 1.6);
        break;
    case TIcon::arrow:
        pen.line(2.0, 8.0, 13.5, 8.0, 1.6);
        // A horizontal shaft with an open head whose tip reaches slightly past the shaft's end.
        pen.poly({ { 9.0, 3.5 }, { 13.75, 8.0 }, { 9.0, 12.5 } }, 1.6);
        break;
    case TIcon::paste:
        pen.stroke(rounded(2.5, 2.75, 11.0, 12.5, 1.75));
        pen.fill(rounded(5.25, 1.0, 5.5, 3.5, 1.1));
        pen.line(5.5, 8.25, 10.5, 8.25, 1.2);
        pen.line(5.5, 11.0, 9.0, 11.0, 1.2);
        break;
    case TIcon::globe: {
        pen.stroke(circle(8, 8, 6.75), 1.3);
        QPainterPath meridian;
        meridian.addEllipse(QPointF(8, 8), 3.0, 6.75);
        pen.stroke(meridian, 1.3);
        pen.line(1.25, 8, 14.75, 8, 1.3);
        pen.line(2.5, 4.5, 13.5, 4.5, 1.1);
        pen.line(2.5, 11.5, 13.5, 11.5, 1.1);
        break;
    }
    case TIcon::bolt:
        pen.fill(polygon(
            { { 9.75, 0.75 }, { 2.75, 9.25 }, { 7.25, 9.25 }, { 6.25, 15.25 }, { 13.25, 6.75 }, { 8.75, 6.75 } }));
        break;
    case TIcon::speaker: {
        pen.fill(polygon(
            { { 1.25, 5.75 }, { 4.25, 5.75 }, { 8.25, 2.25 }, { 8.25, 13.75 }, { 4.25, 10.25 }, { 1.25, 10.25 } }));
        QPainterPath near;
        near.arcMoveTo(QRectF(6.25, 4.5, 6.0, 7.0), 50);
        near.arcTo(QRectF(6.25, 4.5, 6.0, 7.0), 50, -100);
        pen.stroke(near, 1.4);
        QPainterPath far;
        far.arcMoveTo(QRectF(5.25, 1.75, 10.0, 12.5), 50);
        far.arcTo(QRectF(5.25, 1.75, 10.0, 12.5), 50, -100);
        pen.stroke(far, 1.4);
        break;
    }
    case TIcon::accessibility:
        pen.fill(circle(8, 2.75, 1.75));
        pen.poly({ { 3.25, 6.0 }, { 8.0, 7.0 }, { 12.75, 6.0 } }, 1.6);
        pen.poly({ { 5.5, 15.0 }, { 8.0, 9.75 }, { 10.5, 15.0 } }, 1.6);
        pen.line(8.0, 7.0, 8.0, 9.75, 1.6);
        break;
    case TIcon::inputMon: {
        // A dashed frame with a paperclip on its right edge.
        QPen dash(pen.color(), 1.3, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
        dash.setDashPattern({ 1.4, 1.2 });
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.25, 2.75, 10.5, 11.0), 2.0, 2.0);
        // The clip wire runs up the left side, clockwise over a small top arc, down the right
        // side, round the bottom arc, and back up the inner wire.
        QPainterPath clip(QPointF(11.5, 9.5));
        clip.lineTo(11.5, 4.0);
        clip.arcTo(QRectF(11.5, 2.0, 3.25, 3.5), 180, -180);
        clip.lineTo(14.75, 10.75);
        clip.arcTo(QRectF(10.25, 8.75, 4.5, 4.5), 0, -180);
        clip.lineTo(10.25, 6.0);
        pen.stroke(clip, 1.2);
        break;
    }
    case TIcon::command: {
        const QPainterPath loop = commandLoop();
        for (int i = 0; i < 4; ++i) {
            QTransform t;
            t.translate(8, 8);
            // Mirrors the loop about the centre (8, 8): odd i flips x and i ≥ 2 flips y, so one
            // copy lands in each corner with its opening toward the centre square.
            t.scale(i % 2 ? -1 : 1, i / 2 ? -1 : 1);
            t.translate(-8, -8);
            pen.stroke(t.map(loop), 1.3);
        }
        pen.stroke(rounded(5.75, 5.75, 4.5, 4.5, 0), 1.3);
        break;
    }
    case TIcon::plus:
        pen.line(8, 2.5, 8, 13.5, 1.75);
        pen.line(2.5, 8, 13.5, 8, 1.75);
        break;
    case TIcon::link: {
        for (const QPointF c : { QPointF(5.5, 10.5), QPointF(10.5, 5.5) }) {
            QTransform t;
            t.translate(c.x(), c.y());
            // Each capsule is centred on one of two points on the rising diagonal and rotated
            // −45°, so both lie along that diagonal. Their centres are about 7.1 apart while each
            // is 8.5 long, so they overlap like chain links.
            t.rotate(-45);
            pen.stroke(t.map(rounded(-4.25, -2.25, 8.5, 4.5, 2.25)), 1.4);
        }
        break;
    }
    case TIcon::calendar: {
        pen.stroke(rounded(1.75, 2.75, 12.5, 11.75, 2.0), 1.3);
        // A solid header band over the top of the outlined page.
        pen.fill(rounded(1.75, 2.75, 12.5, 3.5, 1.5));
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 3; ++col)
                pen.fill(rounded(4.25 + col * 2.75, 8.0 + row * 2.75, 1.75, 1.75, 0.4));
        }
        break;
    }
    case TIcon::person: {
        pen.stroke(circle(8, 5.0, 3.0));
        QPainterPath body(QPointF(2.5, 14.75));
        body.cubicTo(2.5, 11.0, 5.0, 9.75, 8.0, 9.75);
        body.cubicTo(11.0, 9.75, 13.5, 11.0, 13.5, 14.75);
        // Closing the path draws a straight base under the shoulders' curve.
        body.closeSubpath();
        pen.stroke(body);
        break;
    }
    case TIcon::folder: {
        QPainterPath path(QPointF(1.5, 12.5));
        path.lineTo(1.5, 3.0);
        path.lineTo(6.0, 3.0);
        // The top edge steps down at the tab, from y 3 to y 4.75, before running to the right
        // side.
        path.lineTo(7.5, 4.75);
        path.lineTo(14.5, 4.75);
        path.lineTo(14.5, 13.25);
        path.lineTo(1.5, 13.25);
        path.closeSubpath();
        pen.stroke(path);
        // A thinner divider across the folder, below the tab.
        pen.line(1.5, 6.75, 14.5, 6.75, 1.2);
        break;
    }
    }
}

} // namespace

void TIconArt::paint(QPainter &painter, TIcon icon, const QRectF &frame, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translate, then scale, so grid (0, 0) lands on the frame's top-left and (16, 16) on its
    // bottom-right. A non-square frame stretches the icon.
    painter.translate(frame.topLeft());
    painter.scale(frame.width() / kGrid, frame.height() / kGrid);
    Pen pen(painter, color);
    draw(pen, icon);
    painter.restore();
}
