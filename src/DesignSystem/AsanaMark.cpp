/*
 * Draws a mark of three filled circles in a square widget whose fixed size is the mark size
 * rounded up. paintEvent centres the mark, and the static paint draws it into any painter, scaling
 * every offset and radius by s.
 */
#include "DesignSystem/AsanaMark.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

AsanaMark::AsanaMark(qreal size, QWidget *parent)
    : QWidget(parent)
    , m_size(-1)
{
    // m_size starts at -1, and setMarkSize clamps to zero or more, so the first call never takes
    // the early return and always sets the fixed size.
    setMarkSize(size);
}

void AsanaMark::setMarkSize(qreal size)
{
    size = std::max<qreal>(size, 0);
    if (size == m_size)
        return;
    m_size = size;
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    update();
}

QSize AsanaMark::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void AsanaMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QPointF((width() - m_size) / 2, (height() - m_size) / 2), m_size);
}

void AsanaMark::paint(QPainter &painter, QPointF origin, qreal s)
{
    if (s <= 0)
        return;
    const QColor coral = QColor::fromRgbF(0.941f, 0.416f, 0.416f);
    const QPointF c = origin + QPointF(s / 2, s / 2);
    const qreal r = 0.2 * s;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(coral);
    for (const QPointF offset : { QPointF(0, -0.27), QPointF(-0.29, 0.2), QPointF(0.29, 0.2) })
        painter.drawEllipse(c + offset * s, r, r);
    painter.restore();
}
