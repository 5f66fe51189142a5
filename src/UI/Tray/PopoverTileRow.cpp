/*
 * Builds a card-like button from a horizontal layout: an empty fixed-size placeholder for the
 * tile, a title stacked over a subtitle from makeLabel, an optional minimum gap and an optional
 * trailing widget. The layout only positions things. paintEvent draws the card, then the tile's
 * optional glow, its fill and its icon at the placeholder's current geometry, so the tile follows
 * wherever the layout puts it. The labels and the trailing widget let mouse events through so
 * presses reach the row, and a row built as not clickable ignores them so they pass to its parent.
 */
#include "UI/Tray/PopoverTileRow.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TShadow.h"
#include "UI/Tray/MenuBarStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace P = MenuBarStyle::Popup;

namespace {
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, int maxLines, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A maxLines of 1 keeps a single unwrapped line; 0 wraps freely; n above 1 wraps and caps the
    // height.
    if (maxLines != 1) {
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    if (maxLines > 1)
        label->setMaximumHeight(QFontMetrics(font).lineSpacing() * maxLines + 2);
    return label;
}
} // namespace

PopoverTileRow::PopoverTileRow(Options options, QWidget *trailing, QWidget *parent)
    : QAbstractButton(parent)
    , m_opt(std::move(options))
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (m_opt.clickable)
        setCursor(Qt::PointingHandCursor);

    auto *row = new QHBoxLayout(this);
    // The option sizes are truncated to ints for the layout, so a padding of 12.5 becomes 12.
    const int pad = int(m_opt.padding);
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(int(m_opt.spacing));

    // The tile is painted by the row; this only keeps its place.
    m_tile = new QWidget(this);
    m_tile->setFixedSize(int(m_opt.tileSize), int(m_opt.tileSize));
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    // Rounded rather than truncated, so a text spacing of 1.5 becomes 2.
    texts->setSpacing(int(std::lround(m_opt.textSpacing)));
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = makeLabel(m_opt.title, m_opt.titleFont, m_opt.titleColor, m_opt.titleLines, this);
    m_subtitle = makeLabel(m_opt.subtitle, m_opt.subtitleFont, m_opt.subtitleColor, m_opt.subtitleLines, this);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // Stretch 1 gives the texts all leftover width, which pushes the trailing widget to the row's
    // end.
    row->addLayout(texts, 1);

    // Keeps at least this much room between the texts and the trailing widget, even when the texts
    // take all the spare width.
    if (m_opt.trailingMinGap > 0)
        row->addSpacing(int(m_opt.trailingMinGap));
    if (trailing) {
        trailing->setParent(this);
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

void PopoverTileRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), m_opt.radius, m_opt.radius);
    p.fillPath(card, m_opt.background);

    // The placeholder is a direct child, so its geometry is already in the row's coordinates.
    const QRectF tile = QRectF(m_tile->geometry());
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, m_opt.tileRadius, m_opt.tileRadius);
    // The glow is painted before the fill, so the fill covers the inner part of the shadow and
    // only the halo shows.
    if (m_opt.tileGlow)
        TShadow::paint(p, tilePath, *m_opt.tileGlow, P::accentGlowRadius, QPointF(0, P::accentGlowOffsetY));
    p.fillPath(tilePath, m_opt.tileFill);
    TIconPainter::paint(p, m_opt.tileIcon, m_opt.tileIconSize, tile.center(), m_opt.tileIconColor);
}

void PopoverTileRow::mousePressEvent(QMouseEvent *event)
{
    if (!m_opt.clickable) {
        // An ignored press propagates to the parent widget, and the button never enters its
        // pressed state.
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}
