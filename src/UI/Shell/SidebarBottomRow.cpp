/*
 * Paints a clickable sidebar row made of an icon and a label, and forwards clicks to a stored
 * callback. setContent, setDark and the pointer's enter and leave events change the row's state
 * and schedule a repaint. paintEvent reads that state back through fill and iconColor. sizeHint
 * and paintEvent use the same padding, icon-frame and gap constants, so the label starts at the
 * same x in both.
 */
#include "UI/Shell/SidebarBottomRow.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/ColorHex.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/Shell/MainWindowStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace S = MainWindowStyle::Sidebar;

namespace {
// sizeHint and paintEvent share this font so the measured width matches the text as drawn.
QFont labelFont() { return TFont::display(S::rowFontSize, QFont::Medium); }
} // namespace

SidebarBottomRow::SidebarBottomRow(TIcon icon, const QString &label, bool dark, std::optional<QColor> tint,
    std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_label(label)
    , m_dark(dark)
    , m_tint(std::move(tint))
    , m_action(std::move(action))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(label);
    // A null action is allowed: the click is then ignored instead of calling an empty
    // std::function, which would throw.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void SidebarBottomRow::setContent(TIcon icon, const QString &label, std::optional<QColor> tint)
{
    m_icon = icon;
    m_label = label;
    m_tint = std::move(tint);
    setAccessibleName(label);
    // A new label changes sizeHint's width, so the layout must be told; update alone would only
    // repaint at the old size.
    updateGeometry();
    update();
}

void SidebarBottomRow::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    update();
}

// Static, so a state's background can be queried without a widget. Without hover the colour is
// fully transparent, and paintEvent then skips the fill.
QColor SidebarBottomRow::fill(bool hover, bool dark)
{
    if (!hover)
        return Qt::transparent;
    return dark ? QColor::fromRgbF(1, 1, 1, float(S::rowHoverAlphaDark))
                : colorFromHex(MainWindowStyle::ink, S::rowHoverAlphaLight);
}

// An explicit tint wins; otherwise the icon takes the muted text colour, the same colour
// paintEvent gives the label.
QColor SidebarBottomRow::iconColor() const { return m_tint.value_or(TTheme(m_dark).textMuted()); }

QSize SidebarBottomRow::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const qreal icon = TIconPainter::frameSide(S::rowIconSize);
    const qreal h = std::max(icon, fm.height()) + 2 * S::rowPadY;
    const qreal w = 2 * S::rowPadX + icon + S::rowGap + fm.horizontalAdvance(m_label);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void SidebarBottomRow::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const QColor back = fill(m_hover, m_dark);
    if (back.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(box, S::rowRadius, S::rowRadius);
        p.fillPath(path, back);
    }
    const qreal icon = TIconPainter::frameSide(S::rowIconSize);
    TIconPainter::paint(p, m_icon, S::rowIconSize, QPointF(S::rowPadX + icon / 2, box.center().y()), iconColor());
    p.setFont(labelFont());
    p.setPen(t.textMuted());
    const qreal x = S::rowPadX + icon + S::rowGap;
    // The text box starts after the padding, icon frame and gap, and ends one padding short of the
    // right edge. std::max keeps its width at zero when the row is narrower than that.
    p.drawText(QRectF(x, 0, std::max<qreal>(0, width() - x - S::rowPadX), height()), Qt::AlignLeft | Qt::AlignVCenter,
        m_label);
}

void SidebarBottomRow::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    update();
    Q_EMIT hoverChanged(hover);
}

void SidebarBottomRow::enterEvent(QEnterEvent *) { setHover(true); }

void SidebarBottomRow::leaveEvent(QEvent *) { setHover(false); }
