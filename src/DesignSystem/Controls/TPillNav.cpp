/*
 * Draws a column of navigation pills in paintEvent alone and creates no child widgets. Geometry is
 * recomputed from the items, the active id and font metrics each time it is asked for. Each pill's
 * height depends on whether it is active, because the active label uses a heavier font, so a
 * change of active id can shift the pills below it. A tap is a left press and release on the same
 * pill; it makes that pill active, then calls onChange.
 */
#include "DesignSystem/Controls/TPillNav.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace S = TStyle::PillNav;

TPillNav::TPillNav(const QList<TPillNavItem> &items, const QString &active, bool dark, QWidget *parent)
    : QWidget(parent)
    , m_items(items)
    , m_active(active)
    , m_dark(dark)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    TTheme::followAccent(this);
}

void TPillNav::setActive(const QString &active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
    Q_EMIT activeChanged(active);
}

void TPillNav::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT darkChanged(dark);
}

QFont TPillNav::labelFont(bool active) const
{
    return TFont::display(S::fontSize, active ? QFont::DemiBold : QFont::Medium);
}

qreal TPillNav::pillHeight(int index) const
{
    const bool active = m_items.at(index).id == m_active;
    const qreal label = std::ceil(QFontMetricsF(labelFont(active)).height());
    // The pill is as tall as the taller of the icon tile and the rounded-up label line, plus
    // padding above and below.
    return std::max(S::tile, label) + 2 * S::padY;
}

QRectF TPillNav::pillRect(int index) const
{
    if (index < 0 || index >= m_items.size())
        return QRectF();
    // A pill's y is the top margin plus the heights and spacings of all pills before it, so the
    // cost grows with the index.
    qreal y = S::margin;
    for (int i = 0; i < index; ++i)
        y += pillHeight(i) + S::spacing;
    const TPillNavItem &item = m_items.at(index);
    const qreal label = std::ceil(QFontMetricsF(labelFont(item.id == m_active)).horizontalAdvance(item.label));
    // The width hugs the content: padding, tile, gap, label width rounded up, padding; pills in
    // one list can differ in width.
    return QRectF(S::margin, y, S::padX + S::tile + S::gap + label + S::padX, pillHeight(index));
}

QRectF TPillNav::tileRect(int index) const
{
    const QRectF pill = pillRect(index);
    return QRectF(pill.left() + S::padX, pill.center().y() - S::tile / 2, S::tile, S::tile);
}

QSize TPillNav::sizeHint() const
{
    qreal w = 0;
    // Height counts margins top and bottom, every pill, and spacing only between pills; two pills
    // of height 40 with margin 4 and spacing 6 give 8 + 40 + 6 + 40 = 94.
    qreal h = 2 * S::margin;
    for (int i = 0; i < m_items.size(); ++i) {
        w = std::max(w, pillRect(i).width());
        h += pillHeight(i) + (i > 0 ? S::spacing : 0);
    }
    return QSize(int(std::ceil(w + 2 * S::margin)), int(std::ceil(h)));
}

int TPillNav::pillAt(QPointF pos) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (pillRect(i).contains(pos))
            return i;
    }
    return -1;
}

void TPillNav::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = pillAt(event->position());
}

void TPillNav::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressed;
    m_pressed = -1;
    // The press index is cleared first so every release starts the next tap fresh; releasing off
    // the pressed pill cancels the tap.
    if (event->button() != Qt::LeftButton || pressed < 0 || pillAt(event->position()) != pressed)
        return;
    const QString id = m_items.at(pressed).id;
    setActive(id);
    if (onChange)
        onChange(id);
}

void TPillNav::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal inset = TStyle::borderWidth / 2;
    for (int i = 0; i < m_items.size(); ++i) {
        const TPillNavItem &item = m_items.at(i);
        const bool active = item.id == m_active;
        const QRectF pill = pillRect(i);
        if (active) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.cardBg());
            p.drawRoundedRect(pill, S::radius, S::radius);
            p.setPen(QPen(t.hairline(), TStyle::borderWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(pill.adjusted(inset, inset, -inset, -inset), S::radius - inset, S::radius - inset);
        }
        const QRectF tile = tileRect(i);
        p.setPen(Qt::NoPen);
        p.setBrush(active ? t.accent() : t.surface());
        p.drawRoundedRect(tile, S::tileRadius, S::tileRadius);
        TIconPainter::paint(p, item.icon, S::iconSize, tile.center(), active ? TTheme::onAccent() : t.textMuted());
        if (item.showBadge) {
            // The badge sits on the tile's top-right diagonal; its ring is drawn in the card
            // colour, inset by half its width so it stays inside the dot.
            const QPointF c = tile.center() + QPointF(S::badgeOffset, -S::badgeOffset);
            const qreal r = S::badge / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(t.red());
            p.drawEllipse(c, r, r);
            const qreal ring = S::badgeBorder;
            p.setPen(QPen(t.cardBg(), ring));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, r - ring / 2, r - ring / 2);
        }
        const QFont font = labelFont(active);
        const QFontMetricsF fm(font);
        p.setFont(font);
        p.setPen(active ? t.text() : t.textMuted());
        // The baseline centres the line box on the pill: the centre minus half the font height,
        // plus the ascent.
        p.drawText(QPointF(tile.right() + S::gap, pill.center().y() - fm.height() / 2 + fm.ascent()), item.label);
    }
}
