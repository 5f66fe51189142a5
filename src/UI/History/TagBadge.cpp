/*
 * Draws a tag badge, a rounded square in the tag's gradient with a centred white waveform. The
 * badge can be a fixed-size widget, or it can be painted by the static paint straight into any
 * other painter.
 */
#include "UI/History/TagBadge.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

TagBadge::TagBadge(const TagStyle &tag, qreal side, qreal radius, qreal iconSize, QWidget *parent)
    : QWidget(parent)
    , m_tag(tag)
    , m_side(side)
    , m_radius(radius)
    , m_iconSize(iconSize)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    TTheme::followAccent(this);
}

QSize TagBadge::sizeHint() const
{
    // The size is rounded up so a fractional side is not clipped. For example, a side of 27.5
    // gives a 28×28 hint.
    const int side = int(std::ceil(m_side));
    return QSize(side, side);
}

void TagBadge::paint(QPainter &painter, const QRectF &square, qreal radius, qreal iconSize, const TagStyle &tag)
{
    // save and restore leave the caller's painter without the antialiasing hint or any other
    // change, which matters when another widget calls paint.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(square, radius, radius);
    painter.fillPath(path, tag.gradient(square));
    TIconPainter::paint(painter, TIcon::waveform, iconSize, square.center(), Qt::white);
    painter.restore();
}

void TagBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_side, m_side), m_radius, m_iconSize, m_tag);
}
