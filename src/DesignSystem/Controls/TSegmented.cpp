/*
 * Draws a segmented picker from a list of option strings in one paint pass and creates no child
 * widgets. Segments abut left to right, each as wide as its text plus padding, and the control's
 * size comes from the same measure. Selection is by string value, so setOptions keeps the selected
 * string even if it is no longer listed, and equal strings would all show selected. A left press
 * and release on the same segment selects it and then calls onChange.
 */
#include "DesignSystem/Controls/TSegmented.h"

#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace S = TStyle::Segmented;

namespace {
QFont segmentFont() { return TFont::display(S::fontSize, QFont::DemiBold); }
} // namespace

TSegmented::TSegmented(const QStringList &options, const QString &selected, bool dark, bool gradient, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_selected(selected)
    , m_dark(dark)
    , m_gradient(gradient)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    TTheme::followAccent(this);
}

void TSegmented::setOptions(const QStringList &options)
{
    if (options == m_options)
        return;
    m_options = options;
    // relayout asks the parent layout for a new size, since sizeHint follows the option texts.
    relayout();
}

void TSegmented::setSelected(const QString &selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    Q_EMIT selectedChanged(selected);
}

void TSegmented::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

void TSegmented::setGradient(bool gradient)
{
    if (gradient == m_gradient)
        return;
    m_gradient = gradient;
    update();
}

void TSegmented::relayout()
{
    updateGeometry();
    update();
}

qreal TSegmented::segmentHeight() const
{
    return std::ceil(QFontMetricsF(segmentFont()).height()) + 2 * S::segmentPadY;
}

QRectF TSegmented::segmentRect(int index) const
{
    const QFontMetricsF fm(segmentFont());
    qreal x = S::padding;
    for (int i = 0; i < m_options.size(); ++i) {
        // Widths accumulate with no gap: with padding 3, segmentPadX 10 and a first text measuring
        // 40.2, segment 0 is 41 + 20 = 61 wide, so segment 1 starts at 3 + 61 = 64.
        const qreal w = std::ceil(fm.horizontalAdvance(m_options.at(i))) + 2 * S::segmentPadX;
        if (i == index)
            return QRectF(x, S::padding, w, segmentHeight());
        x += w;
    }
    // Any index outside the list gives an empty rectangle.
    return QRectF();
}

QSize TSegmented::sizeHint() const
{
    const QFontMetricsF fm(segmentFont());
    qreal w = 2 * S::padding;
    for (const QString &option : m_options)
        w += std::ceil(fm.horizontalAdvance(option)) + 2 * S::segmentPadX;
    // This matches segmentRect: the sum of segment widths plus padding on both sides, by the
    // segment height plus padding.
    return QSize(int(std::ceil(w)), int(std::ceil(segmentHeight() + 2 * S::padding)));
}

int TSegmented::segmentAt(QPointF pos) const
{
    for (int i = 0; i < m_options.size(); ++i) {
        if (segmentRect(i).contains(pos))
            return i;
    }
    return -1;
}

void TSegmented::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = segmentAt(event->position());
}

void TSegmented::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    // The release counts only on the segment that was pressed; clicking the already selected
    // option still calls onChange.
    if (event->button() != Qt::LeftButton || pressed < 0 || segmentAt(event->position()) != pressed)
        return;
    const QString option = m_options.at(pressed);
    setSelected(option);
    if (onChange)
        onChange(option);
}

void TSegmented::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The background takes the size hint rather than the widget's rect, so extra space given by a
    // layout stays unpainted.
    const QRectF back(0, 0, sizeHint().width(), sizeHint().height());
    const QColor backFill = m_dark ? QColor::fromRgbF(1, 1, 1, float(S::backAlpha))
                                   : QColor::fromRgbF(10 / 255.f, 18 / 255.f, 19 / 255.f, float(S::backAlpha));
    p.setPen(Qt::NoPen);
    p.setBrush(backFill);
    p.drawRoundedRect(back, S::radius, S::radius);
    const qreal inset = TStyle::borderWidth / 2;
    p.setPen(QPen(t.hairline(), TStyle::borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(back.adjusted(inset, inset, -inset, -inset), S::radius - inset, S::radius - inset);

    p.setFont(segmentFont());
    for (int i = 0; i < m_options.size(); ++i) {
        const QRectF seg = segmentRect(i);
        const bool selected = m_options.at(i) == m_selected;
        if (selected) {
            QPainterPath pill;
            pill.addRoundedRect(seg, S::segmentRadius, S::segmentRadius);
            if (m_gradient) {
                p.fillPath(pill, t.accent());
            } else {
                // Without the gradient the selected pill gets a soft dark shadow under a white or
                // translucent fill; with it, a flat accent fill and on-accent text.
                TShadow::paint(p, pill, QColor::fromRgbF(0, 0, 0, float(S::pillShadowAlpha)), S::pillShadowRadius,
                    QPointF(0, S::pillShadowOffsetY));
                p.fillPath(pill, m_dark ? QColor::fromRgbF(1, 1, 1, float(S::pillAlphaDark)) : QColor(Qt::white));
            }
        }
        p.setPen(selected && m_gradient ? TTheme::onAccent() : t.text());
        p.drawText(seg, Qt::AlignCenter | Qt::TextSingleLine, m_options.at(i));
    }
}
