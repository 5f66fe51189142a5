/*
 * Builds the update banner from child widgets and paints its card itself. The top row holds a tile
 * placeholder and a column with title and subtitle; two TButtons in a flow layout sit below, and
 * the whole is wrapped in a padded vertical layout. The buttons' actions forward to onUpdate and
 * onStay. setDark passes the flag to both buttons and recolours the labels through restyle.
 * paintEvent draws the tinted card, its border, and the accent tile with a sparkle icon at the
 * tile widget's geometry.
 */
#include "DesignSystem/Controls/UpdateBanner.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TFlowLayout.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TStyle.h"
#include "DesignSystem/Theme/TTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace S = TStyle::Banner;

namespace {
void colour(QLabel *label, const QColor &color)
{
    // QLabel draws its text in the palette's WindowText role, so setting that role recolours the
    // label.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}
} // namespace

UpdateBanner::UpdateBanner(bool dark, const QString &version, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
    , m_tile(new QWidget(this))
    , m_title(new QLabel(this))
    , m_subtitle(new QLabel(QStringLiteral("Обновитесь, чтобы получить последние улучшения."), this))
{
    m_update = new TButton(
        { .title = QStringLiteral("Обновить"), .icon = TIcon::arrow, .primary = true, .dark = dark }, this);
    m_stay = new TButton({ .title = QStringLiteral("Остаться на этой версии"), .ghost = true, .dark = dark }, this);
    // The callbacks are checked at each press, so they may be set or cleared after construction;
    // an unset one makes the press do nothing.
    m_update->action = [this] {
        if (onUpdate)
            onUpdate();
    };
    m_stay->action = [this] {
        if (onStay)
            onStay();
    };

    // m_tile draws nothing itself and only reserves a fixed square in the layout. paintEvent
    // paints the tile at its geometry, and mouse events go through it to the banner.
    m_tile->setFixedSize(int(S::tile), int(S::tile));
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Plain text, so a version string is never interpreted as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setFont(TFont::display(S::titleSize, QFont::DemiBold));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    m_subtitle->setFont(TFont::display(S::subtitleSize, QFont::Normal));

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(int(S::lineSpacing));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(int(S::itemSpacing));
    top->addWidget(m_tile, 0, Qt::AlignVCenter);
    top->addLayout(texts, 1);
    // A fixed gap after the text column keeps the texts from running to the row's trailing edge.
    top->addSpacing(int(S::spacerMin));

    // Side by side at the leading edge; where the two do not fit (the tray
    // pop-up), the second goes under the first rather than being cut.
    auto *buttons = new TFlowLayout(int(S::buttonSpacing), int(S::buttonSpacing));
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_update);
    buttons->addWidget(m_stay);

    auto *column = new QVBoxLayout(this);
    const int pad = int(S::padding);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(int(S::rowSpacing));
    column->addLayout(top);
    column->addLayout(buttons);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Both calls need the labels created above: setVersion fills the title, and restyle colours
    // both labels for the current theme.
    setVersion(version);
    restyle();
    TTheme::followAccent(this);
}

void UpdateBanner::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_update->setDark(dark);
    m_stay->setDark(dark);
    restyle();
    Q_EMIT darkChanged(dark);
}

void UpdateBanner::setVersion(const QString &version)
{
    m_version = version;
    // The title is a fixed prefix followed by the version; an empty version leaves only the
    // prefix.
    m_title->setText(QStringLiteral("Доступна новая версия ") + version);
}

QRect UpdateBanner::tileRect() const { return m_tile->geometry(); }

void UpdateBanner::restyle()
{
    const TTheme t(m_dark);
    colour(m_title, t.text());
    colour(m_subtitle, t.textMuted());
    update();
}

void UpdateBanner::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    // The card tint uses a different accent alpha in dark and light themes.
    p.setBrush(withAlpha(t.accent(), m_dark ? S::tintAlphaDark : S::tintAlphaLight));
    p.drawRoundedRect(box, S::radius, S::radius);
    const qreal inset = TStyle::borderWidth / 2;
    p.setPen(QPen(withAlpha(t.accent(), S::borderAlpha), TStyle::borderWidth));
    p.setBrush(Qt::NoBrush);
    // Inset by half the border width, with the radius reduced to match, so the stroke stays inside
    // the tinted card.
    p.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), S::radius - inset, S::radius - inset);

    // The child's geometry is already in banner coordinates, so the tile is drawn wherever the
    // layout placed m_tile. tileRect reports the same rectangle.
    const QRectF tile(m_tile->geometry());
    p.setPen(Qt::NoPen);
    p.setBrush(t.accent());
    p.drawRoundedRect(tile, S::tileRadius, S::tileRadius);
    TIconPainter::paint(p, TIcon::sparkle, S::iconSize, tile.center(), TTheme::onAccent());
}
