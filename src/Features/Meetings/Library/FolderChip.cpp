/*
 * Sizes and paints a folder chip from one set of constants, so sizeHint and paintEvent place the
 * dot, title and count at the same offsets. Filter chips are capsules: tinted with the chip colour
 * when active, card background and hairline otherwise. The new-folder chip is an outline with a
 * plus and its fixed title. Setters that can change the width call updateGeometry so the layout
 * asks sizeHint again, while setActive and setDark only repaint.
 */
#include "Features/Meetings/Library/FolderChip.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
// Horizontal padding on each side, and also the x where content starts in paintEvent.
constexpr qreal kPadX = 10;
constexpr qreal kPadY = 5;
constexpr qreal kGap = 6;
constexpr qreal kNewGap = 4;
constexpr qreal kDot = 7;

QFont titleFont() { return TFont::display(12, QFont::DemiBold); }
QFont countFont() { return TFont::display(11, QFont::Medium); }
} // namespace

FolderChip::FolderChip(Kind kind, bool dark, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_dark(dark)
{
    setCursor(Qt::PointingHandCursor);
    // Tab focus only: a mouse click does not take focus, and the focus ring is drawn in
    // paintEvent.
    setFocusPolicy(Qt::TabFocus);
    if (kind == Kind::newFolder) {
        m_title = QStringLiteral("Папка");
        setToolTip(QStringLiteral("Создать папку"));
    }
    // A filter chip's title is empty here; setTitle later sets the accessible name again.
    setAccessibleName(m_title);
    TTheme::followAccent(this);
}

void FolderChip::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void FolderChip::setCount(int count)
{
    m_count = count;
    updateGeometry();
    update();
}

void FolderChip::setActive(bool active)
{
    m_active = active;
    update();
}

void FolderChip::setHue(std::optional<double> hue)
{
    m_hue = hue;
    // Geometry changes because a hue adds the dot and a gap, kDot + kGap = 13 points of width.
    updateGeometry();
    update();
}

void FolderChip::setDark(bool dark)
{
    m_dark = dark;
    update();
}

QColor FolderChip::colorForHue(double hue)
{
    // A stored hue outside 0…1 (or not a number) is brought back into the circle.
    double h = std::isfinite(hue) ? std::fmod(hue, 1.0) : 0.0;
    if (h < 0)
        h += 1.0;
    return QColor::fromHsvF(float(h), 0.5f, 0.85f, 1.0f);
}

// Chips without a hue, such as "Все" and "Без папки", take the theme accent.
QColor FolderChip::chipColor() const { return m_hue ? colorForHue(*m_hue) : TTheme(m_dark).accent(); }

QString FolderChip::shownTitle() const
{
    // Only the first 500 characters are measured, and line breaks become spaces so the title stays
    // on one line.
    QString flat = m_title.left(500);
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The title is cut to at most maxTitleWidth (220) pixels in the title font, ending in "…".
    return QFontMetricsF(titleFont()).elidedText(flat, Qt::ElideRight, maxTitleWidth);
}

QSize FolderChip::sizeHint() const
{
    const QFontMetricsF tf(titleFont());
    qreal w = 2 * kPadX;
    qreal h = tf.height();
    if (m_kind == Kind::newFolder) {
        // The new-folder chip measures its whole fixed title, not shownTitle.
        w += TIconPainter::frameSide(10) + kNewGap + tf.horizontalAdvance(m_title);
    } else {
        const QFontMetricsF cf(countFont());
        if (m_hue)
            w += kDot + kGap;
        // For example, a chip with a hue, a 40-point title and a 7-point count is 20 + 13 + 40 + 6
        // + 7 = 86 wide. The height is the taller font plus 10, and both values are rounded up.
        w += tf.horizontalAdvance(shownTitle()) + kGap + cf.horizontalAdvance(QString::number(m_count));
        h = std::max(h, cf.height());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h + 2 * kPadY)));
}

void FolderChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const TTheme t(m_dark);
    // The quarter-point inset keeps the 0.5-wide outline inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    // A radius of half the height turns the ends into half circles.
    const qreal radius = r.height() / 2;
    const int oneLine = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    if (m_kind == Kind::newFolder) {
        p.setPen(QPen(t.hairline(), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
        qreal x = kPadX;
        const qreal side = TIconPainter::frameSide(10);
        TIconPainter::paint(p, TIcon::plus, 10, QPointF(x + side / 2, height() / 2.0), t.textMuted());
        x += side + kNewGap;
        p.setFont(titleFont());
        p.setPen(t.textMuted());
        p.drawText(QRectF(x, 0, width() - x, height()), oneLine, m_title);
        if (hasFocus()) {
            p.setPen(QPen(t.accent(), 1));
            p.drawRoundedRect(r, radius, radius);
        }
        return;
    }

    const QColor c = chipColor();
    QColor fill = c;
    // The colour is 14 percent opaque for the fill and 40 percent for the border, and both are
    // used only while the chip is active.
    fill.setAlphaF(0.14);
    QColor border = c;
    border.setAlphaF(0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(m_active ? fill : t.cardBg());
    // The fill is drawn with no pen and the outline is drawn next with no brush, so the border
    // sits over the fill.
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QPen(m_active ? border : t.hairline(), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, radius, radius);

    qreal x = kPadX;
    if (m_hue) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(x, (height() - kDot) / 2.0, kDot, kDot));
        x += kDot + kGap;
    }
    const QString title = shownTitle();
    const qreal titleW = QFontMetricsF(titleFont()).horizontalAdvance(title);
    p.setFont(titleFont());
    p.setPen(m_active ? c : t.textMuted());
    // The extra point keeps the already elided title from being cut again by its rectangle. The
    // count starts kGap after it.
    p.drawText(QRectF(x, 0, titleW + 1, height()), oneLine, title);
    x += titleW + kGap;
    p.setFont(countFont());
    p.setPen(m_active ? c : t.textDim());
    p.drawText(QRectF(x, 0, width() - x, height()), oneLine, QString::number(m_count));
    // The focus ring is drawn last, over the normal border.
    if (hasFocus()) {
        p.setPen(QPen(t.accent(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
}
