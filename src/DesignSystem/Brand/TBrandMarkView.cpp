/*
 * A square widget that fixes its size to the mark size rounded up and centres the mark by calling
 * the paint function it was given.
 */
#include "DesignSystem/Brand/TBrandMarkView.h"

#include <QPainter>

#include <cmath>

TBrandMarkView::TBrandMarkView(qreal size, PaintFn paint, QWidget *parent)
    : QWidget(parent)
    , m_paint(paint)
{
    setMarkSize(size);
}

void TBrandMarkView::setMarkSize(qreal size)
{
    // Negative sizes clamp to zero; since m_size starts at -1, the first call always applies.
    size = std::max<qreal>(size, 0);
    if (size == m_size)
        return;
    m_size = size;
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    update();
}

QSize TBrandMarkView::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void TBrandMarkView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    m_paint(p, QPointF((width() - m_size) / 2, (height() - m_size) / 2), m_size);
}
