/*
 * Lays out and paints the name either as plain text or, when boxed, followed by a letter in an
 * accent-filled rounded box with a glow. geometry computes the text origin, box and size in one
 * place, so sizeHint, baseline, boxRect and paintEvent agree. Every dimension scales with m_size
 * through TStyle::Wordmark ratios.
 */
#include "DesignSystem/Brand/TBrandWordmark.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace S = TStyle::Wordmark;

namespace {
const QString kPlain = QStringLiteral("Talvon V");
const QString kName = QStringLiteral("Talvon");
const QString kLetter = QStringLiteral("v");
} // namespace

TBrandWordmark::TBrandWordmark(qreal size, bool dark, bool boxed, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_dark(dark)
    , m_boxed(boxed)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    TTheme::followAccent(this);
}

void TBrandWordmark::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

QFont TBrandWordmark::nameFont() const
{
    return TFont::kerned(TFont::display(m_size, QFont::Bold), S::kerningRatio * m_size);
}

QFont TBrandWordmark::letterFont() const { return TFont::display(S::letterRatio * m_size, QFont::ExtraBold); }

TBrandWordmark::Geometry TBrandWordmark::geometry() const
{
    const QFontMetricsF fm(nameFont());
    const QString text = m_boxed ? kName : kPlain;
    const qreal textWidth = fm.horizontalAdvance(text);
    Geometry g;
    // The text line box, with its baseline at the ascent.
    QRectF bounds(0, 0, textWidth, fm.height());
    const qreal baseline = fm.ascent();
    if (m_boxed) {
        const qreal side = S::boxRatio * m_size;
        const QFontMetricsF lm(letterFont());
        // The letter is centred in its box; the box sits on the name's
        // baseline by the letter's baseline, then is raised by a tenth of
        // the size so it lines up with the capitals.
        const qreal letterBaseline = (side - lm.height()) / 2 + lm.ascent();
        // The box top is chosen so the letter's baseline inside it meets the name's baseline, then
        // moved by the offset ratio times the size.
        const qreal top = baseline - letterBaseline + S::baselineOffsetRatio * m_size;
        g.box = QRectF(textWidth + S::gapRatio * m_size, top, side, side);
        // The glow rect grows the box by twice the shadow radius and shifts it by the same offset
        // paintEvent passes to TShadow::paint.
        const qreal spread = 2 * S::shadowRadiusRatio * m_size;
        const QRectF glow
            = g.box.adjusted(-spread, -spread, spread, spread).translated(0, S::shadowOffsetRatio * m_size);
        // Only the glow's height and right overhang widen the bounds; its left overhang into the
        // text does not.
        bounds |= QRectF(g.box.left(), glow.top(), glow.right() - g.box.left(), glow.height());
        bounds |= g.box;
    }
    // Shift everything so the bounds start at the origin.
    const QPointF shift(-std::min<qreal>(0, bounds.left()), -bounds.top());
    // A box or glow reaching above the text line makes bounds.top() negative, and the shift moves
    // text and box down by that amount, so the highest painted point sits at the widget's top.
    g.textOrigin = QPointF(0, baseline) + shift;
    if (m_boxed)
        g.box.translate(shift);
    g.size = bounds.size();
    return g;
}

// Recomputes the whole geometry on each call; the result includes the shift.
qreal TBrandWordmark::baseline() const { return geometry().textOrigin.y(); }

QRectF TBrandWordmark::boxRect() const { return geometry().box; }

QSize TBrandWordmark::sizeHint() const
{
    const QSizeF s = geometry().size;
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

void TBrandWordmark::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    const Geometry g = geometry();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(nameFont());
    p.setPen(t.text());
    p.drawText(g.textOrigin, m_boxed ? kName : kPlain);
    if (!m_boxed)
        return;
    const qreal r = S::boxRadiusRatio * m_size;
    QPainterPath box;
    box.addRoundedRect(g.box, r, r);
    QColor glow = t.accent();
    glow.setAlphaF(float(S::shadowAlpha));
    // Painted before the fill, so the filled box lies over its own shadow.
    TShadow::paint(p, box, glow, S::shadowRadiusRatio * m_size, QPointF(0, S::shadowOffsetRatio * m_size));
    p.fillPath(box, t.accent());
    p.setFont(letterFont());
    p.setPen(TTheme::onAccent());
    p.drawText(g.box, Qt::AlignCenter | Qt::TextSingleLine, kLetter);
}
