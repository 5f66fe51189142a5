/*
 * A fixed-size widget that shows one TIcon, painted through TIconPainter and centred in its
 * rectangle. Each setter ignores unchanged values and repaints.
 */
#include "DesignSystem/Icons/TIconView.h"

#include "DesignSystem/Icons/TIconPainter.h"

#include <QPainter>

#include <cmath>

TIconView::TIconView(TIcon icon, qreal pointSize, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_pointSize(pointSize)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TIconView::setIcon(TIcon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void TIconView::setPointSize(qreal pointSize)
{
    if (pointSize == m_pointSize)
        return;
    m_pointSize = pointSize;
    // The size hint depends on the point size, so the layout has to be told.
    updateGeometry();
    update();
}

void TIconView::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize TIconView::sizeHint() const
{
    // The small subtraction stops float noise from adding a pixel: a side of 16.004 gives 16, not
    // 17.
    const int side = int(std::ceil(TIconPainter::frameSide(m_pointSize) - 0.01));
    return QSize(side, side);
}

void TIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor color = m_color.isValid() ? m_color : palette().color(foregroundRole());
    TIconPainter::paint(p, m_icon, m_pointSize, QRectF(rect()).center(), color);
}
