/*
 * Builds the still-on-the-call card as a child widget inside a shadow margin, while the banner
 * itself paints the card's background, tile and the confirm button's glow. The labels, countdown
 * and buttons all read the shared m_dark flag, which setDark keeps in step with the system
 * appearance. followPrompt shows or hides the card as the monitor's question changes, and the
 * entrance value drives the card's fade, its placement and the painted opacity together.
 */
#include "UI/Banners/MeetingHeartbeatBanner.h"

#include "DesignSystem/Icons/TIconPainter.h"
#include "DesignSystem/Theme/TAnimatedValue.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"
#include "Platform/System/SystemAppearance.h"
#include "UI/Banners/BannerCard.h"
#include "UI/Banners/MeetingHeartbeatCountdown.h"
#include "UI/Banners/MeetingHeartbeatStyle.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace S = MeetingHeartbeatStyle;

namespace {

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Recolours the text through the WindowText palette role, which QLabel draws its text with.
void colour(QLabel *label, const QColor &color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

// One of the card's two answers: a 34-point pill, filled with the accent for
// the main answer, on the card colour with a rim for the other.
class AnswerButton : public QAbstractButton
{
public:
    // The theme is read through the banner's m_dark by pointer, so the button needs no setDark of
    // its own. The pointer outlives the button because the button is a child of the banner's card
    // and is destroyed with it.
    AnswerButton(const QString &title, bool primary, const bool *dark, QWidget *parent)
        : QAbstractButton(parent)
        , m_primary(primary)
        , m_dark(dark)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFont(TFont::display(S::buttonFontSize, primary ? QFont::DemiBold : QFont::Medium));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(S::buttonHeight));
    }

    QSize sizeHint() const override
    {
        // Text width plus one radius on each side so the label clears the round ends; a 17-point
        // radius adds 34.
        return QSize(fontMetrics().horizontalAdvance(text()) + 2 * int(S::buttonRadius), int(S::buttonHeight));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TTheme t(*m_dark);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QPainterPath pill;
        pill.addRoundedRect(box, S::buttonRadius, S::buttonRadius);
        if (m_primary) {
            p.fillPath(pill, t.accent());
            p.setPen(TTheme::onAccent());
        } else {
            p.fillPath(pill, t.cardBg());
            // A pen is centred on its path, so the rim is inset by half its width (0.5 for a
            // 1-point rim) and its radius is shrunk to match. This keeps the stroke inside the
            // pill.
            const qreal in = S::secondaryBorderWidth / 2;
            p.setPen(QPen(t.hairlineStrong(), S::secondaryBorderWidth));
            p.drawRoundedRect(box.adjusted(in, in, -in, -in), S::buttonRadius - in, S::buttonRadius - in);
            p.setPen(t.text());
        }
        p.drawText(box, Qt::AlignCenter, text());
    }

private:
    bool m_primary;
    const bool *m_dark;
};

} // namespace

MeetingHeartbeatBanner::MeetingHeartbeatBanner(MeetingHeartbeatMonitor &monitor, QWidget *parent)
    : QWidget(parent)
    , m_monitor(&monitor)
    , m_dark(SystemAppearance::shared().isDark())
    , m_card(new QWidget(this))
    , m_tile(new QWidget(m_card))
    , m_title(new QLabel(QStringLiteral("Вы ещё на созвоне?"), m_card))
    , m_subtitle(new QLabel(QStringLiteral("Идёт запись встречи"), m_card))
    , m_countdown(new MeetingHeartbeatCountdown(m_dark, m_card))
    , m_confirm(new AnswerButton(QStringLiteral("Да, идёт"), true, &m_dark, m_card))
    , m_end(new AnswerButton(QStringLiteral("Завершить"), false, &m_dark, m_card))
    , m_shown(new TAnimatedValue(0, this))
{
    m_title->setFont(TFont::display(S::titleSize, QFont::DemiBold));
    m_subtitle->setFont(TFont::display(S::subtitleSize, QFont::Normal));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(int(S::textSpacing));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    auto *header = new QHBoxLayout;
    header->setSpacing(int(S::headerSpacing));
    // The tile is painted with the card; this holds its place.
    m_tile->setFixedSize(int(BannerCard::tile), int(BannerCard::tile));
    m_tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    header->addWidget(m_tile, 0, Qt::AlignVCenter);
    header->addLayout(texts, 1);
    header->addSpacing(int(S::spacerMin));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(S::buttonSpacing));
    buttons->addWidget(m_confirm, 1);
    buttons->addWidget(m_end, 1);

    auto *column = new QVBoxLayout(m_card);
    const int pad = int(S::padding);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(int(S::rowSpacing));
    column->addLayout(header);
    column->addWidget(m_countdown);
    column->addLayout(buttons);
    m_card->setFixedWidth(int(S::cardWidth));

    // The monitor lives for the whole process; the guard covers tests that
    // drop it first.
    QPointer<MeetingHeartbeatMonitor> weak(&monitor);
    connect(m_confirm, &QAbstractButton::clicked, this, [weak] {
        if (weak)
            weak->confirmStillGoing();
    });
    connect(m_end, &QAbstractButton::clicked, this, [weak] {
        if (weak)
            weak->endNow();
    });
    connect(&monitor, &MeetingHeartbeatMonitor::promptChanged, this, &MeetingHeartbeatBanner::followPrompt);
    connect(&SystemAppearance::shared(), &SystemAppearance::darkChanged, this, &MeetingHeartbeatBanner::setDark);
    // One entrance value moves three things: any opacity effect on the card, the card's slide via
    // placeCard, and the banner's own painted opacity.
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

    // These run only once every child exists; the banner is then sized from the finished layout.
    setDark(m_dark);
    followPrompt();
    resize(sizeHint());
}

void MeetingHeartbeatBanner::setDark(bool dark)
{
    m_dark = dark;
    const TTheme t(dark);
    colour(m_title, t.text());
    colour(m_subtitle, t.textMuted());
    m_countdown->setDark(dark);
    update();
    m_card->update();
}

void MeetingHeartbeatBanner::followPrompt()
{
    // With the monitor gone or no question open, the card is hidden. This stops the countdown's
    // frame timer and makes paintEvent draw nothing.
    const auto prompt = m_monitor ? m_monitor->prompt() : std::nullopt;
    m_card->setVisible(prompt.has_value());
    if (prompt)
        m_countdown->setPrompt(prompt->deadline, prompt->duration);
    update();
}

QSize MeetingHeartbeatBanner::sizeHint() const
{
    const int margin = int(S::outerPad);
    // The fixed card width plus the margin on both sides gives 340 + 2 × 8 = 356; the height adds
    // the same margin to the card's laid-out height.
    return QSize(int(S::cardWidth) + 2 * margin, m_card->sizeHint().height() + 2 * margin);
}

QRect MeetingHeartbeatBanner::cardRect() const { return m_card->geometry(); }

void MeetingHeartbeatBanner::placeCard()
{
    // The rectangle depends on the entrance progress as well as the banner's size, so this runs on
    // every resize and on every animation step.
    m_card->setGeometry(BannerCard::placement(size(), S::outerPad, S::entranceOffset, m_shown->value()));
}

void MeetingHeartbeatBanner::resizeEvent(QResizeEvent *) { placeCard(); }

void MeetingHeartbeatBanner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    BannerCard::enter(m_card, m_shown, S::entranceMs);
}

void MeetingHeartbeatBanner::paintEvent(QPaintEvent *)
{
    if (!m_card->isVisible())
        return;
    const TTheme t(m_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painting fades with the entrance, and the value is clamped because QPainter opacity only
    // takes 0 to 1.
    p.setOpacity(std::clamp(m_shown->value(), 0.0, 1.0));

    // The tile's geometry is in card coordinates, so it is shifted by the card's position into the
    // banner's coordinates, as the confirm button's is below.
    BannerCard::paint(p, t, m_card->geometry(), S::radius, m_tile->geometry().translated(m_card->pos()));

    // The main answer's glow.
    const QRectF confirm(m_confirm->geometry().translated(m_card->pos()));
    QPainterPath pill;
    pill.addRoundedRect(confirm, S::buttonRadius, S::buttonRadius);
    TShadow::paint(p, pill, withAlpha(t.accent(), S::primaryShadowAlpha), S::primaryShadowRadius,
        QPointF(0, S::primaryShadowOffsetY));
}
