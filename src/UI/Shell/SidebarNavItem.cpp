/*
 * Paints a clickable navigation entry: an icon and a label over a rounded background that depends
 * on the selected, hover and dark flags. The setters and the enter and leave events change those
 * flags and schedule a repaint. paintEvent turns the flags into a fill through the static fill,
 * adds a hairline border when selected, and picks one colour for both icon and label. The label
 * font is bolder when selected, and sizeHint measures with that same font.
 */
#include "UI/Shell/SidebarNavItem.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/Shell/MainWindowStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace S = MainWindowStyle::Sidebar;

SidebarNavItem::SidebarNavItem(
    TIcon icon, const QString &label, bool selected, bool dark, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_label(label)
    , m_selected(selected)
    , m_dark(dark)
    , m_action(std::move(action))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void SidebarNavItem::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void SidebarNavItem::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

// Selection takes precedence over hover, so a selected item under the pointer keeps the selected
// fill. Only when neither flag is set is the result transparent.
QColor SidebarNavItem::fill(bool selected, bool hover, bool dark)
{
    if (selected)
        return dark ? QColor::fromRgbF(1, 1, 1, float(S::selectedAlphaDark))
                    : colorFromHex(MainWindowStyle::ink, S::selectedAlphaLight);
    if (hover)
        return dark ? QColor::fromRgbF(1, 1, 1, float(S::hoverAlphaDark))
                    : colorFromHex(MainWindowStyle::ink, S::hoverAlphaLight);
    return Qt::transparent;
}

QFont SidebarNavItem::labelFont() const
{
    // Since sizeHint measures with this font, the measured width depends on whether the item is
    // selected.
    return TFont::display(S::itemFontSize, m_selected ? QFont::DemiBold : QFont::Medium);
}

QSize SidebarNavItem::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const qreal icon = TIconPainter::frameSide(S::itemIconSize);
    const qreal h = std::max(icon, fm.height()) + 2 * S::itemPadY;
    const qreal w = 2 * S::itemPadX + icon + S::itemGap + fm.horizontalAdvance(m_label);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void SidebarNavItem::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QColor back = fill(m_selected, m_hover, m_dark);
    if (back.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(box, S::itemRadius, S::itemRadius);
        p.fillPath(path, back);
    }
    if (m_selected) {
        // The pen is centred on the path, so insetting the rectangle by half the border width
        // keeps the whole stroke inside the widget. The radius shrinks by the same amount, so the
        // border follows the fill's curve.
        const qreal inset = TStyle::borderWidth / 2;
        p.setPen(QPen(t.hairline(), TStyle::borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), S::itemRadius - inset, S::itemRadius - inset);
    }
    // Icon and label share this colour: the full text colour for the selected item, the muted one
    // otherwise.
    const QColor fg = m_selected ? t.text() : t.textMuted();
    const qreal icon = TIconPainter::frameSide(S::itemIconSize);
    TIconPainter::paint(p, m_icon, S::itemIconSize, QPointF(S::itemPadX + icon / 2, box.center().y()), fg);
    p.setFont(labelFont());
    p.setPen(fg);
    const qreal x = S::itemPadX + icon + S::itemGap;
    // Clamped at zero, so an item narrower than the padding, icon frame and gap gets an empty text
    // box rather than one with negative width.
    p.drawText(QRectF(x, 0, std::max<qreal>(0, width() - x - S::itemPadX), height()), Qt::AlignLeft | Qt::AlignVCenter,
        m_label);
}

void SidebarNavItem::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    update();
    // Emitted only on a real change, because the early return filters out repeated enter or leave
    // events; this is the hover property's NOTIFY signal.
    Q_EMIT hoverChanged(hover);
}

void SidebarNavItem::enterEvent(QEnterEvent *) { setHover(true); }

void SidebarNavItem::leaveEvent(QEvent *) { setHover(false); }
