/*
 * Builds the countdown sheet shown before a recording starts: a headphones reminder, a ring
 * holding the remaining seconds, an optional profile line and a cancel button. The view keeps no
 * clock of its own; setSecondsRemaining only rewrites the number, and setProfileName shows or
 * hides the profile line. The ring and the cancel button both depend on the sheet's dark flag, so
 * restyle passes that flag to the button and repaints the ring.
 */
#include "Features/Meetings/Prompts/MeetingCountdownView.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TFont.h"
#include "Features/Meetings/Prompts/EmojiGlyph.h"
#include "Features/Meetings/Prompts/MeetingSheetStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace S = MeetingSheetStyle::Countdown;

namespace {

// The still ring the number sits in.
class Ring : public QWidget
{
public:
    explicit Ring(MeetingSheetContent *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setFixedSize(int(S::ring), int(S::ring));
    }

protected:
    // The colour is looked up from the owner on every paint, so after a theme change a plain
    // update() is enough, which is what restyle does.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = TTheme(m_owner->dark()).accent();
        c.setAlphaF(float(S::ringAlpha));
        // Insetting by half the pen width keeps the whole stroke inside the widget; with a ring
        // width of 4 the ellipse's rect shrinks by 2 on each side.
        const qreal in = S::ringWidth / 2;
        p.setPen(QPen(c, S::ringWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(in, in, -in, -in));
    }

private:
    MeetingSheetContent *m_owner;
};

} // namespace

MeetingCountdownView::MeetingCountdownView(
    int secondsRemaining, std::optional<QString> profileName, std::function<void()> onCancel, QWidget *parent)
    : MeetingSheetContent(S::width, parent)
    , m_seconds(secondsRemaining)
    , m_onCancel(std::move(onCancel))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(S::padding, S::padding, S::padding, S::padding);
    column->setSpacing(S::spacing);

    auto *hint = new QVBoxLayout;
    hint->setSpacing(int(S::hintSpacing));
    // The headphones are drawn, the words beside them are text.
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    const QFont titleFont = TFont::display(S::hintTitleSize, QFont::DemiBold);
    m_headphones = new EmojiGlyph(EmojiGlyph::Kind::headphones, S::hintTitleSize, this);
    // The leading space separates the drawn headphones from the words; hintTitle joins the glyph's
    // text and this label's text, space included.
    m_hintTitle = label(QStringLiteral(" Подключите наушники"), titleFont, Tone::text);
    titleRow->addStretch(1);
    titleRow->addWidget(m_headphones, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_hintTitle, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    hint->addLayout(titleRow);
    m_hint = label(QStringLiteral("Без наушников запись может работать некорректно: микрофон будет ловить звук из "
                                  "динамиков и записывать собеседника дважды."),
        TFont::display(S::hintSize, QFont::Normal), Tone::textMuted, true);
    m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    hint->addWidget(m_hint);
    column->addLayout(hint);

    column->addSpacing(int(S::ringExtraTop));
    m_ring = new Ring(this);
    auto *ringLayout = new QHBoxLayout(m_ring);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    // The display font's digits are all of one width, so 3, 2 and 1 do not jump.
    m_number = label(QString::number(m_seconds), TFont::display(S::numberSize, QFont::Bold), Tone::text, false, m_ring);
    m_number->setAlignment(Qt::AlignCenter);
    ringLayout->addWidget(m_number);
    column->addWidget(m_ring, 0, Qt::AlignHCenter);

    m_profile = label(QString(), TFont::display(S::profileSize, QFont::Normal), Tone::textMuted);
    m_profile->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_profile, 0, Qt::AlignHCenter);

    m_cancel = new TButton({ .title = QStringLiteral("Отмена"),
                               .dark = dark(),
                               .size = TButton::TButtonSize::md,
                               .action =
                                   [this] {
                                       // The callback is optional: an empty std::function is
                                       // skipped rather than called.
                                       if (m_onCancel)
                                           m_onCancel();
                                   } },
        this);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);

    // This runs last so that the profile label already exists and its visibility matches the given
    // optional from the start.
    setProfileName(profileName);
}

QString MeetingCountdownView::hintTitle() const { return m_headphones->text() + m_hintTitle->text(); }

void MeetingCountdownView::setSecondsRemaining(int seconds)
{
    m_seconds = seconds;
    // Only the text changes and no bound is applied, so 0 or a negative number is shown exactly as
    // given.
    m_number->setText(QString::number(seconds));
}

void MeetingCountdownView::setProfileName(const std::optional<QString> &name)
{
    m_profile->setText(name ? QStringLiteral("Профиль: ") + *name : QString());
    // Visibility follows has_value, not emptiness, so an empty name still shows the prefix on its
    // own.
    m_profile->setVisible(name.has_value());
}

void MeetingCountdownView::restyle()
{
    m_cancel->setDark(dark());
    m_ring->update();
}
