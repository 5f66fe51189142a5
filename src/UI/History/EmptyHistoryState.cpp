/*
 * Builds the placeholder shown when the history is empty. A column with stretches above and below
 * centres an accent emblem, a bold title and a hint line. The hint line holds a key cap between
 * two pieces of text. The emblem paints itself from the current accent colour. The light or dark
 * choice is kept in m_dark, and restyle() applies it to the labels; both the constructor and
 * setDark() call it.
 */
#include "UI/History/EmptyHistoryState.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "DesignSystem/Controls/TKeyCap.h"
#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TTheme.h"
#include "UI/Shell/MainWindowStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <cmath>

namespace H = MainWindowStyle::History;

namespace {
// The soft accent glow with the accent tile and the microphone on it.
class Emblem : public QWidget
{
public:
    explicit Emblem(QWidget *parent)
        : QWidget(parent)
    {
        // The widget is square and large enough for the whole glow, rounded up to whole pixels;
        // the tile sits at its centre.
        const int side = int(std::ceil(H::glowSize));
        setFixedSize(side, side);
        TTheme::followAccent(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        const QColor accent = TTheme::accentColor();

        // A blurred disc: full strength inside, fading over the blur radius.
        QRadialGradient glow(c, H::glowSize / 2);
        QColor inner = accent;
        inner.setAlphaF(float(H::glowAlpha));
        QColor outer = accent;
        outer.setAlphaF(0);
        glow.setColorAt(0, inner);
        // The solid part ends where the blur begins: with a glow 100 across and a blur of 20, the
        // colour holds to 0.8 of the radius and fades to transparent at the edge.
        glow.setColorAt(1 - H::glowBlur / H::glowSize, inner);
        glow.setColorAt(1, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, H::glowSize / 2, H::glowSize / 2);

        const QRectF tile(c.x() - H::emblemSize / 2, c.y() - H::emblemSize / 2, H::emblemSize, H::emblemSize);
        QPainterPath path;
        path.addRoundedRect(tile, H::emblemRadius, H::emblemRadius);
        QColor shadow = accent;
        shadow.setAlphaF(float(H::emblemShadowAlpha));
        // The shadow is painted before the fill, so the tile covers it and only the offset edge
        // shows.
        TShadow::paint(p, path, shadow, H::emblemShadowRadius, QPointF(0, H::emblemShadowOffsetY));
        p.fillPath(path, accent);
        // The microphone is centred on the same point as the tile, in the colour meant for drawing
        // on the accent.
        TIconPainter::paint(p, TIcon::micFill, H::emblemIconSize, c, TTheme::onAccent());
    }
};
} // namespace

EmptyHistoryState::EmptyHistoryState(bool dark, QWidget *parent)
    : QWidget(parent)
    , m_dark(dark)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(H::emptyPadding, H::emptyPadding, H::emptyPadding, H::emptyPadding);
    column->setSpacing(H::emptySpacing);
    // Equal stretches above and below centre the content vertically in whatever height the widget
    // is given.
    column->addStretch(1);

    column->addWidget(new Emblem(this), 0, Qt::AlignHCenter);

    m_title = new QLabel(QStringLiteral("Пока ничего не записано"), this);
    m_title->setFont(TFont::kerned(TFont::display(H::emptyTitleSize, QFont::Bold), H::emptyTitleKerning));
    column->addWidget(m_title, 0, Qt::AlignHCenter);

    auto *hint = new QHBoxLayout;
    hint->setSpacing(H::hintSpacing);
    hint->setContentsMargins(0, 0, 0, 0);
    const QFont hintFont = TFont::display(H::hintFontSize, QFont::Normal);
    m_before = new QLabel(QStringLiteral("Зажми"), this);
    m_before->setFont(hintFont);
    // A PC keyboard has no Fn key; the cap names the key that carries its role.
    m_key = new TKeyCap(dark, false, this);
    m_key->addIcon(TIcon::globe, H::keyIconSize);
    m_key->addText(KeyCodeNames::pcWord(QStringLiteral("Fn")));
    m_after = new QLabel(QStringLiteral("в любом приложении и начни говорить."), this);
    m_after->setFont(hintFont);
    hint->addWidget(m_before, 0, Qt::AlignVCenter);
    hint->addWidget(m_key, 0, Qt::AlignVCenter);
    hint->addWidget(m_after, 0, Qt::AlignVCenter);
    column->addLayout(hint);
    // The hint row keeps its natural width and is centred, not stretched across the column.
    column->setAlignment(hint, Qt::AlignHCenter);
    column->addStretch(1);

    restyle();
}

void EmptyHistoryState::setDark(bool dark)
{
    // The mode is unchanged, so there is nothing to restyle.
    if (dark == m_dark)
        return;
    m_dark = dark;
    // The key cap is switched on its own, because restyle() only recolours the labels.
    m_key->setDark(dark);
    restyle();
}

void EmptyHistoryState::restyle()
{
    // The title gets the main text colour; the hint text on both sides of the key gets the muted
    // one.
    const TTheme t(m_dark);
    const auto colour = [](QLabel *label, const QColor &c) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, c);
        label->setPalette(pal);
    };
    colour(m_title, t.text());
    colour(m_before, t.textMuted());
    colour(m_after, t.textMuted());
}
