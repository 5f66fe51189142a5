/*
 * Builds the call-detection banner: a fixed-width card with a placeholder for the microphone tile,
 * a text column of title, subtitle and mute link, and two stacked buttons. Qt lays these out,
 * while this widget paints the card background. The three callbacks are attached to the buttons'
 * clicks. A TAnimatedValue drives the entrance: each value change updates the card's opacity
 * effect, moves the card through BannerCard::placement and repaints the background. Colours follow
 * the system dark setting through setDark, which rewrites the child palettes.
 */
#include "UI/Banners/CallDetectionBannerView.h"

#include "DesignSystem/Theme/TAnimatedValue.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Platform/System/SystemAppearance.h"
#include "UI/Banners/BannerCard.h"
#include "UI/Banners/CallDetectionBannerStyle.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace S = CallDetectionBannerStyle;

namespace {

// Sets both text roles, so labels and the custom buttons, which paint with one role or the other,
// take the same colour.
void colour(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    w->setPalette(pal);
}

// One line of text, cut short with "…" when the room runs out.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // A minimum width of 0 lets the layout squeeze the label below its text width; painting then
    // elides the text.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

    // Elides to the current contents width, so the result changes with the card's layout.
    QString shown() const { return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // Draws the elided text itself, in place of QLabel's full text.
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shown());
    }
};

// A plain text button: the mute link, wrapped onto more lines rather than cut.
class LinkButton : public QAbstractButton
{
public:
    LinkButton(const QString &text, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(TFont::display(S::muteSize, QFont::Normal));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setContentsMargins(0, int(S::mutePadTop), 0, 0);
    }

    bool hasHeightForWidth() const override { return true; }
    // Measures the wrapped text at the given width. The width is kept at least 1 and the height
    // left unbounded, so the rectangle grows with each wrapped line.
    int heightForWidth(int width) const override
    {
        return fontMetrics().boundingRect(QRect(0, 0, std::max(width, 1), INT_MAX), flags(), text()).height()
            + int(S::mutePadTop);
    }
    // The preferred size is the whole text on one line; the minimum below keeps one line's height
    // at zero width.
    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height() + int(S::mutePadTop));
    }
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height() + int(S::mutePadTop)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(contentsRect(), flags(), text());
    }

private:
    static int flags() { return Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap; }
};

// "Записать" on an accent capsule, or "Скрыть" as bare text.
class PillButton : public QAbstractButton
{
public:
    PillButton(const QString &title, bool filled, QWidget *parent)
        : QAbstractButton(parent)
        , m_filled(filled)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(filled ? TFont::display(S::recordSize, QFont::DemiBold) : TFont::display(S::hideSize, QFont::Medium));
        setFixedHeight(int(filled ? S::recordHeight : S::hideHeight));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const qreal pad = m_filled ? S::recordPadX : S::hidePadX;
        // Example: text 50.3 points wide with a pad of 16 gives ceil(82.3) = 83 points.
        return QSize(int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()) + 2 * pad)), height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_filled) {
            QPainterPath pill;
            // A corner radius of 15 on a 30-point height makes both ends full semicircles.
            pill.addRoundedRect(QRectF(rect()), S::recordRadius, S::recordRadius);
            // The Button colour is set in setDark.
            p.fillPath(pill, palette().color(QPalette::Button));
        }
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_filled;
};

void connectAction(QAbstractButton *button, QWidget *owner, std::function<void()> action)
{
    // The owner is the connection's context, so clicks after the owner is gone reach nothing. An
    // empty callback is skipped.
    QObject::connect(button, &QAbstractButton::clicked, owner, [action = std::move(action)] {
        if (action)
            action();
    });
}

} // namespace

// The title names the app only when highConfidence is true; otherwise it uses a generic wording.
// m_dark is read once here, and later changes arrive through darkChanged.
CallDetectionBannerView::CallDetectionBannerView(const QString &appName, bool highConfidence,
    std::function<void()> onRecord, std::function<void()> onDismiss, std::function<void()> onMute, QWidget *parent)
    : QWidget(parent)
    , m_dark(SystemAppearance::shared().isDark())
    , m_card(new QWidget(this))
    , m_tile(new QWidget(m_card))
    , m_title(new ElidedLabel(
          highConfidence ? QStringLiteral("Идёт созвон в ") + appName : QStringLiteral("Похоже, идёт звонок"), m_card))
    , m_subtitle(new QLabel(QStringLiteral("Записать встречу?"), m_card))
    , m_mute(new LinkButton(QStringLiteral("Не предлагать для ") + appName, m_card))
    , m_record(new PillButton(QStringLiteral("Записать"), true, m_card))
    , m_dismiss(new PillButton(QStringLiteral("Скрыть"), false, m_card))
    , m_shown(new TAnimatedValue(0, this))
{
    // Plain text keeps the app name from being read as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_title->setFont(TFont::display(S::titleSize, QFont::DemiBold));
    m_subtitle->setFont(TFont::display(S::subtitleSize, QFont::Normal));

    // Ignored lets the layout give the title any width, and ElidedLabel fills that width with
    // elided text.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_subtitle->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // Both columns keep their own height and sit centred in the row.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(int(S::textSpacing));
    // Equal stretches above and below keep the column vertically centred.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addWidget(m_mute);
    texts->addStretch(1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(int(S::buttonSpacing));
    buttons->addStretch(1);
    buttons->addWidget(m_record, 0, Qt::AlignHCenter);
    buttons->addWidget(m_dismiss, 0, Qt::AlignHCenter);
    buttons->addStretch(1);

    auto *row = new QHBoxLayout(m_card);
    const int pad = int(S::padding);
    row->setContentsMargins(pad, pad, pad, pad);
    // Example: with rowSpacing 12 on both sides of the 8-point spacer, the texts and the buttons
    // stay at least 32 points apart.
    row->setSpacing(int(S::rowSpacing));
    // The tile is painted with the card; this holds its place.
    m_tile->setFixedSize(int(BannerCard::tile), int(BannerCard::tile));
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    // The flexible gap: at least 8 points, with the row's spacing on each side.
    row->addSpacing(int(S::spacerMin));
    row->addLayout(buttons);
    // The width is fixed, so sizeHint can ask the layout for its height at exactly this width.
    m_card->setFixedWidth(int(S::cardWidth));

    connectAction(m_record, this, std::move(onRecord));
    connectAction(m_dismiss, this, std::move(onDismiss));
    connectAction(m_mute, this, std::move(onMute));
    connect(&SystemAppearance::shared(), &SystemAppearance::darkChanged, this, &CallDetectionBannerView::setDark);
    // Runs on each animation step. The card is repositioned, and the background painted here is
    // repainted to match.
    connect(m_shown, &TAnimatedValue::valueChanged, this, [this](qreal value) {
        if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect()))
            fade->setOpacity(value);
        // Once in, the card draws without the effect's extra pass.
        if (value >= 1)
            m_card->setGraphicsEffect(nullptr);
        placeCard();
        update();
    });
    TTheme::followAccent(this);

    setDark(m_dark);
    // Starts at the size the content asks for at the fixed card width.
    resize(sizeHint());
}

void CallDetectionBannerView::setDark(bool dark)
{
    m_dark = dark;
    const TTheme t(dark);
    colour(m_title, t.text());
    colour(m_subtitle, t.textMuted());
    colour(m_mute, t.textDim());
    colour(m_dismiss, t.textMuted());
    // The record button's capsule and text colours go through its own palette, which PillButton
    // paints from.
    QPalette pal = m_record->palette();
    pal.setColor(QPalette::Button, t.accent());
    pal.setColor(QPalette::ButtonText, TTheme::onAccent());
    m_record->setPalette(pal);
    update();
    m_card->update();
}

// The cast holds because the constructor always builds m_title as an ElidedLabel.
QString CallDetectionBannerView::shownTitle() const { return static_cast<ElidedLabel *>(m_title)->shown(); }

QSize CallDetectionBannerView::sizeHint() const
{
    const int margin = int(S::outerPad);
    const QLayout *layout = m_card->layout();
    // The mute link wraps, so the height is asked for at the card's width when the layout supports
    // that. Example: the total width is 380 + 2 * 8 = 396.
    const int cardHeight = layout->hasHeightForWidth() ? layout->totalHeightForWidth(int(S::cardWidth))
                                                       : layout->totalSizeHint().height();
    return QSize(int(S::cardWidth) + 2 * margin, cardHeight + 2 * margin);
}

QRect CallDetectionBannerView::cardRect() const { return m_card->geometry(); }

void CallDetectionBannerView::placeCard()
{
    // Called on resize and on each animation step, so the slide follows both.
    m_card->setGeometry(BannerCard::placement(size(), S::outerPad, S::entranceOffset, m_shown->value()));
}

void CallDetectionBannerView::resizeEvent(QResizeEvent *) { placeCard(); }

void CallDetectionBannerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The base handler runs first; enter then starts the fade only when it has not run yet.
    BannerCard::enter(m_card, m_shown, S::entranceMs);
}

void CallDetectionBannerView::paintEvent(QPaintEvent *)
{
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The background fades with the same value as the card's opacity effect.
    p.setOpacity(std::clamp(m_shown->value(), 0.0, 1.0));

    // The tile's geometry is relative to the card, so it is shifted by the card's position into
    // this widget's coordinates.
    BannerCard::paint(p, t, m_card->geometry(), S::radius, m_tile->geometry().translated(m_card->pos()));
}
