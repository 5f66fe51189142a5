/*
 * Paints a confirmation capsule on a window-level widget that is the capsule plus a shadow margin
 * on every side. capsuleSize measures the text in the bubble font; the constructor sizes the
 * widget from it, placeOver moves it over an anchor, and paintEvent draws it at offset (margin,
 * margin), faded by m_fade. Mouse events pass through to whatever lies below.
 */
#include "DesignSystem/Controls/TSuccessBubble.h"

#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace S = TStyle::Bubble;

namespace {
QFont bubbleFont() { return TFont::display(S::fontSize, QFont::DemiBold); }
} // namespace

TSuccessBubble::TSuccessBubble(const QString &text, bool dark, QWidget *window)
    : QWidget(window)
    , m_text(text)
    , m_dark(dark)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    const int m = shadowMargin();
    const QSizeF capsule = capsuleSize();
    resize(int(std::ceil(capsule.width())) + 2 * m, int(std::ceil(capsule.height())) + 2 * m);
}

// Room for the blur on every side: twice the radius plus the downward offset, rounded up to whole
// pixels.
int TSuccessBubble::shadowMargin() const { return int(std::ceil(S::shadowRadius * 2 + S::shadowOffsetY)); }

QSizeF TSuccessBubble::capsuleSize() const
{
    const QFontMetricsF fm(bubbleFont());
    // Single line, no wrapping: the width is the text advance plus padding on both sides, and the
    // font height is rounded up before padding is added.
    return QSizeF(fm.horizontalAdvance(m_text) + 2 * S::padX, std::ceil(fm.height()) + 2 * S::padY);
}

void TSuccessBubble::placeOver(const QRect &anchor, qreal lift)
{
    const QSizeF capsule = capsuleSize();
    // Example: an anchor at x 100 with width 40 and a capsule 60 wide gives left = 100 + 20 − 30 =
    // 90. The margin is then subtracted, because the capsule sits margin pixels inside the widget.
    const qreal left = anchor.left() + anchor.width() / 2.0 - capsule.width() / 2;
    // The capsule's bottom edge comes to lie lift above the anchor's top + height, so the top is
    // that line minus lift and the capsule height.
    const qreal top = anchor.top() + anchor.height() - lift - capsule.height();
    move(int(std::round(left)) - shadowMargin(), int(std::round(top)) - shadowMargin());
}

void TSuccessBubble::setFade(qreal opacity)
{
    if (opacity == m_fade)
        return;
    m_fade = opacity;
    update();
}

void TSuccessBubble::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity covers everything drawn after it, the shadow included, so one value fades the
    // whole bubble.
    p.setOpacity(m_fade);
    const int m = shadowMargin();
    const QSizeF size = capsuleSize();
    const QRectF capsule(m, m, size.width(), size.height());
    // A radius of half the height makes both ends fully round.
    const qreal r = capsule.height() / 2;
    QPainterPath path;
    path.addRoundedRect(capsule, r, r);
    TShadow::paint(
        p, path, QColor::fromRgbF(0, 0, 0, float(S::shadowAlpha)), S::shadowRadius, QPointF(0, S::shadowOffsetY));
    p.fillPath(path, m_dark ? colorFromHex(0x0E1214, S::backAlphaDark) : QColor(Qt::white));
    const qreal inset = TStyle::borderWidth / 2;
    p.setPen(QPen(t.hairlineStrong(), TStyle::borderWidth));
    p.setBrush(Qt::NoBrush);
    // The border is inset by half its width and its radius is reduced by the same amount, so the
    // stroke stays inside the fill and follows its curve.
    p.drawRoundedRect(capsule.adjusted(inset, inset, -inset, -inset), r - inset, r - inset);
    p.setFont(bubbleFont());
    p.setPen(t.text());
    p.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
