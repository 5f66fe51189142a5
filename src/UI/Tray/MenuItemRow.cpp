/*
 * Draws a tray menu row by hand on a button base. sizeHint measures the padding, the icon slot and
 * the label in the medium display font, and paintEvent lays the same pieces out left to right,
 * then right-aligns the shortcut against the row's own edge. The enter and leave overrides track
 * hover, which only switches the rounded background fill. The row expands horizontally and keeps a
 * fixed height.
 */
#include "UI/Tray/MenuItemRow.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/Tray/MenuBarStyle.h"
#include "UI/Tray/MenuBarTexts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace R = MenuBarStyle::Row;

MenuItemRow::MenuItemRow(Options options, QWidget *parent)
    : QAbstractButton(parent)
    , m_opt(std::move(options))
{
    setText(m_opt.label);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MenuItemRow::sizeHint() const
{
    const QFontMetricsF label(TFont::display(R::labelSize, QFont::Medium));
    // The height is the taller of the label line and the icon, plus vertical padding on both
    // sides. The width counts only padding, icon slot, gap and label, so the badge and shortcut
    // draw in whatever extra width the layout gives.
    const qreal content = std::max(label.height(), R::iconSize);
    const qreal width = 2 * R::padX + R::iconSize + R::spacing + label.horizontalAdvance(m_opt.label);
    return QSize(int(std::ceil(width)), int(std::ceil(content + 2 * R::padY)));
}

void MenuItemRow::paintEvent(QPaintEvent *)
{
    const TTheme t(m_opt.dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    if (m_hover) {
        const QColor fill
            = m_opt.dark ? colorFromHex(0xFFFFFF, R::hoverAlphaDark) : colorFromHex(R::hoverLight, R::hoverAlphaLight);
        QPainterPath path;
        path.addRoundedRect(r, R::radius, R::radius);
        p.fillPath(path, fill);
    }

    qreal x = R::padX;
    const qreal cy = r.center().y();
    if (m_opt.icon)
        TIconPainter::paintInFrame(
            p, *m_opt.icon, QRectF(x, cy - R::iconSize / 2, R::iconSize, R::iconSize), t.textMuted());
    // The advance happens even without an icon, so labels line up across rows that have one and
    // rows that do not.
    x += R::iconSize + R::spacing;

    const QFont labelFont = TFont::display(R::labelSize, QFont::Medium);
    const QFontMetricsF lm(labelFont);
    p.setFont(labelFont);
    p.setPen(m_opt.muted ? t.textMuted() : t.text());
    const qreal labelW = lm.horizontalAdvance(m_opt.label);
    p.drawText(QRectF(x, r.top(), labelW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, m_opt.label);
    // The badge dot starts one spacing after the label's measured width and is vertically centred
    // on the row.
    x += labelW + R::spacing;

    if (m_opt.badge) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.red());
        p.drawEllipse(QRectF(x, cy - R::badge / 2, R::badge, R::badge));
    }

    if (m_opt.shortcut) {
        const QString shortcut = MenuBarTexts::pcShortcut(*m_opt.shortcut);
        const QFont mono = TFont::mono(R::shortcutSize);
        p.setFont(mono);
        p.setPen(t.textDim());
        // The rectangle spans the row from its left edge to the right padding, so the shortcut's
        // place does not depend on the label's.
        p.drawText(
            QRectF(r.left(), r.top(), r.width() - R::padX, r.height()), Qt::AlignVCenter | Qt::AlignRight, shortcut);
    }
}

void MenuItemRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    // The flag is set and a repaint queued before the base class sees the event.
    QAbstractButton::enterEvent(event);
}

void MenuItemRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}
