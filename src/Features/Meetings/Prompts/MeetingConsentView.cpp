/*
 * Builds the recording-consent sheet, laid out in one column: a badge and title, a lead line,
 * bulleted notes, an acknowledgement row, then Cancel and Accept. The tick state lives in the
 * view's m_checked. The acknowledgement row reads it through a pointer each time it paints, and a
 * click on the row calls toggle, which flips the state, dims or lights Accept through syncAccept
 * and repaints the row. Accept ignores the mouse until ticked, and its action checks the state
 * again before calling onAccept. restyle pushes the current dark setting to the buttons.
 */
#include "Features/Meetings/Prompts/MeetingConsentView.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TShadow.h"
#include "DesignSystem/Theme/TStyle.h"
#include "Features/Meetings/Prompts/EmojiGlyph.h"
#include "Features/Meetings/Prompts/MeetingSheetStyle.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace S = MeetingSheetStyle::Consent;

namespace {

// The acknowledgement: a tick box and its sentence. The whole row, blank end
// included, takes the click.
class AckRow : public QAbstractButton
{
public:
    // Stores pointers to the view's tick state and to the view, read on each paint; the view is
    // the row's parent here, so both outlive it. No key focus: the row is driven by clicks.
    AckRow(const bool *checked, const MeetingSheetContent *owner, QWidget *parent)
        : QAbstractButton(parent)
        , m_checked(checked)
        , m_owner(owner)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    // The sentence, a child of the row.
    void setSentence(QLabel *text)
    {
        // The sentence becomes the accessible name, and the label ignores the mouse so a click on
        // the words reaches the row.
        setAccessibleName(text->text());
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        // The box is painted in the leading space; a layout puts no spacing
        // after a spacer, so the gap to the sentence is part of it.
        row->addSpacing(int(S::box + S::ackSpacing));
        row->addWidget(text, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }

    // At least the box's square, so a short sentence cannot make the row lower than the box.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo(QSize(int(S::box), int(S::box))); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const TTheme t(m_owner->dark());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The box sits at the row's left edge, centred vertically.
        const QRectF box(0, (height() - S::box) / 2.0, S::box, S::box);
        // The border is stroked on a rect inset by half the line width so the line stays inside
        // the box, and the radius shrinks by the same amount so the outer curve matches the filled
        // box; e.g. a 2 px border insets 1 px on each side.
        const qreal in = S::boxBorder / 2;
        const QRectF edge = box.adjusted(in, in, -in, -in);
        if (*m_checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent());
            p.drawRoundedRect(box, S::boxRadius, S::boxRadius);
            // The tick is text in the row's font, bold, at a fixed pixel size, in the colour meant
            // for use on the accent.
            QFont mark = font();
            mark.setPixelSize(int(S::boxMarkSize));
            mark.setBold(true);
            p.setFont(mark);
            p.setPen(TTheme::onAccent());
            p.drawText(box, Qt::AlignCenter, QStringLiteral("✓"));
        } else {
            p.setPen(QPen(t.hairlineStrong(), S::boxBorder));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(edge, S::boxRadius - in, S::boxRadius - in);
        }
    }

private:
    const bool *m_checked;
    const MeetingSheetContent *m_owner;
};

// The badge at the head: a soft accent circle with the warning sign.
class Badge : public QWidget
{
public:
    explicit Badge(MeetingSheetContent *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        // Fixed square; the glyph is centred by its size hint, e.g. a 40 px badge and a 20 px
        // glyph put it at (10, 10).
        setFixedSize(int(S::badge), int(S::badge));
        auto *glyph = new EmojiGlyph(EmojiGlyph::Kind::warning, S::badgeGlyph, this);
        glyph->move((width() - glyph->sizeHint().width()) / 2, (height() - glyph->sizeHint().height()) / 2);
        glyph->resize(glyph->sizeHint());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The circle fills the square in the soft accent of the owner's current mode, read on
        // every paint.
        p.setBrush(TTheme(m_owner->dark()).accentSoft());
        p.drawEllipse(QRectF(rect()));
    }

private:
    const MeetingSheetContent *m_owner;
};

} // namespace

// The constructor turns each entry into one bullet row, in this order.
QStringList MeetingConsentView::notes()
{
    return {
        QStringLiteral("Запись разговора без согласия всех участников может нарушать законы РФ (ст. 23 Конституции, "
                       "ст. 137 УК) и других стран."),
        QStringLiteral("Вы обязаны предупредить собеседников о записи перед её началом."),
        QStringLiteral("Talvona не несёт ответственности за нарушения, допущенные пользователем."),
        // The recordings stay on this computer, not on a Mac.
        KeyCodeNames::pcWord(
            QStringLiteral("Аудио и транскрипт остаются на вашем Mac. Сервер обрабатывает их транзитом.")),
    };
}

MeetingConsentView::MeetingConsentView(std::function<void()> onAccept, std::function<void()> onCancel, QWidget *parent)
    : MeetingSheetContent(S::width, parent)
    , m_onAccept(std::move(onAccept))
    , m_onCancel(std::move(onCancel))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(S::padding, S::padding, S::padding, S::padding);
    column->setSpacing(S::spacing);

    // Badge and title share a row, centred vertically; the stretch keeps them at the left.
    auto *header = new QHBoxLayout;
    header->setSpacing(int(S::headerSpacing));
    header->addWidget(new Badge(this), 0, Qt::AlignVCenter);
    m_title = label(QStringLiteral("Запись разговоров"), TFont::display(S::titleSize, QFont::Bold), Tone::text);
    header->addWidget(m_title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    column->addLayout(header);

    m_lead = label(QStringLiteral("Перед началом записи прочтите и подтвердите:"),
        TFont::display(S::leadSize, QFont::Medium), Tone::text, true);
    column->addWidget(m_lead);

    auto *notes = new QVBoxLayout;
    notes->setSpacing(int(S::notesSpacing));
    // Bullet and text are both top-aligned, so the bullet stays by the first line of a long note,
    // and the text label takes the spare width.
    for (const QString &text : MeetingConsentView::notes()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(int(S::noteSpacing));
        row->addWidget(label(QStringLiteral("•"), font(), Tone::textMuted), 0, Qt::AlignTop);
        QLabel *note = label(text, TFont::display(S::noteSize, QFont::Normal), Tone::textMuted, true);
        row->addWidget(note, 1, Qt::AlignTop);
        m_notes.append(note);
        notes->addLayout(row);
    }
    column->addLayout(notes);

    // The row gets the address of m_checked, so it paints whatever the state is at paint time;
    // toggle calls update to bring that about.
    auto *ack = new AckRow(&m_checked, this, this);
    ack->setSentence(label(QStringLiteral("Я понимаю и беру ответственность на себя"),
        TFont::display(S::ackSize, QFont::Medium), Tone::text, false, ack));
    m_ack = ack;
    connect(m_ack, &QAbstractButton::clicked, this, &MeetingConsentView::toggle);
    column->addWidget(m_ack);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(S::buttonSpacing));
    // The buttons copy the dark setting once here; restyle updates them later.
    m_cancel = new TButton({ .title = QStringLiteral("Отмена"),
                               .dark = dark(),
                               .size = TButton::TButtonSize::md,
                               .action =
                                   [this] {
                                       // With no callback, Cancel does nothing.
                                       if (m_onCancel)
                                           m_onCancel();
                                   } },
        this);
    m_accept = new TButton({ .title = QStringLiteral("Принять и продолжить"),
                               .primary = true,
                               .dark = dark(),
                               .size = TButton::TButtonSize::md,
                               .action =
                                   [this] {
                                       // Clicks are off while unticked; a press that slips through still does nothing.
                                       if (m_checked && m_onAccept)
                                           m_onAccept();
                                   } },
        this);
    buttons->addWidget(m_cancel);
    // The stretch puts Cancel at the left and Accept at the right.
    buttons->addStretch(1);
    buttons->addWidget(m_accept);
    column->addLayout(buttons);

    // Applies the dim or glow that matches the starting value of m_checked.
    syncAccept();
}

qreal MeetingConsentView::acceptOpacity() const
{
    // While unticked, Accept carries an opacity effect; with no opacity effect, as after ticking,
    // the result is 1.0.
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_accept->graphicsEffect());
    return fade ? fade->opacity() : 1.0;
}

void MeetingConsentView::toggle()
{
    // The state flips first because syncAccept and the row's repaint both read it.
    m_checked = !m_checked;
    syncAccept();
    m_ack->update();
}

void MeetingConsentView::syncAccept()
{
    // Dimmed, the button is drawn faded and without its glow; ticked, the
    // glow comes back. A widget holds one effect at a time.
    if (m_checked) {
        // The glow replaces the fade only while the fade is installed, so a repeated call while
        // ticked does not rebuild it.
        if (qobject_cast<QGraphicsOpacityEffect *>(m_accept->graphicsEffect())) {
            m_accept->setGraphicsEffect(nullptr);
            QColor glow = TTheme::accentColor();
            glow.setAlphaF(float(TStyle::Button::glowAlpha));
            TShadow::applyToWidget(m_accept, glow, TStyle::Button::glowRadius, QPointF(0, TStyle::Button::glowOffsetY));
        }
    } else {
        // A new fade each call; setGraphicsEffect deletes whatever effect it replaces.
        auto *fade = new QGraphicsOpacityEffect(m_accept);
        fade->setOpacity(S::dimmedOpacity);
        m_accept->setGraphicsEffect(fade);
    }
    // Unticked, Accept lets clicks pass through; the action's own check covers any other way of
    // pressing it.
    m_accept->setAttribute(Qt::WA_TransparentForMouseEvents, !m_checked);
}

void MeetingConsentView::restyle()
{
    // The buttons keep their own dark flag, so it has to be passed in again; the row reads dark()
    // when it paints, so a repaint is enough.
    m_cancel->setDark(dark());
    m_accept->setDark(dark());
    m_ack->update();
}
