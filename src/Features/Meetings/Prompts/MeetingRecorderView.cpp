/*
 * Builds the sheet for a call recording that is running: a header with a pulsing dot, a title
 * taken from the phase and a monospaced running time, a status line, and a row with a wide stop
 * button beside a cancel button. The owner drives it, pushing phase changes into setPhase and
 * elapsed seconds into setElapsed; no timer here updates the time. Stop first opens a window-modal
 * question and calls onStop only if Stop is chosen there, while Cancel calls onCancel at once. The
 * pulse is a looping two-step opacity animation that is started on show, and restyle refreshes the
 * cancel button, the stop button's glow and the dot after appearance changes.
 */
#include "Features/Meetings/Prompts/MeetingRecorderView.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TShadow.h"
#include "Features/Meetings/Prompts/MeetingSheetStyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace S = MeetingSheetStyle::Recorder;

namespace {

// A fixed-size circle in the theme's red, painted at the opacity the pulse sets. The red is looked
// up on every paint, so an update() is enough after an appearance change.
class RedDot : public QWidget
{
public:
    explicit RedDot(MeetingSheetContent *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setFixedSize(int(S::dot), int(S::dot));
    }

    void setOpacity(qreal opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(TTheme(m_owner->dark()).red());
        p.drawEllipse(QRectF(rect()));
    }

private:
    MeetingSheetContent *m_owner;
    qreal m_opacity = 1.0;
};

// "Остановить и загрузить": a red capsule with a stop square, taking the row's
// free width.
class StopButton : public QAbstractButton
{
public:
    explicit StopButton(MeetingSheetContent *owner)
        : QAbstractButton(owner)
        , m_owner(owner)
    {
        setText(QStringLiteral("Остановить и загрузить"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(TFont::display(S::stopSize, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(S::stopHeight));
    }

    QSize sizeHint() const override
    {
        // The width is the padding on both sides plus the glyph, the gap and the text's advance,
        // rounded up. For example, padding 16, glyph 12, gap 8 and text 150 give 202.
        const int w
            = int(std::ceil(2 * S::stopPadX + S::stopGlyph + S::stopSpacing + fontMetrics().horizontalAdvance(text())));
        return QSize(w, int(S::stopHeight));
    }
    // Equal to sizeHint, so the layout never squeezes the button below its words; the Expanding
    // policy lets it take the row's spare width.
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The glow's colour depends on the appearance, so the shadow is applied again on each restyle.
    void restyle()
    {
        QColor glow = TTheme(m_owner->dark()).red();
        glow.setAlphaF(float(S::stopShadowAlpha));
        TShadow::applyToWidget(this, glow, S::stopShadowRadius, QPointF(0, S::stopShadowOffsetY));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), S::stopRadius, S::stopRadius);
        p.fillPath(capsule, TTheme(m_owner->dark()).red());
        // Glyph and words centred together.
        const qreal textW = fontMetrics().horizontalAdvance(text());
        const qreal total = S::stopGlyph + S::stopSpacing + textW;
        // Centres the glyph and the words as one block. For example, width 300 and a block of 170
        // start at x = 65.
        qreal x = (width() - total) / 2;
        // The stop square is 80% of the glyph box and is centred in it, both across and down.
        const qreal side = S::stopGlyph * 0.8;
        p.setPen(Qt::NoPen);
        p.setBrush(TTheme::onAccent());
        p.drawRoundedRect(QRectF(x + (S::stopGlyph - side) / 2, (height() - side) / 2, side, side), 2, 2);
        x += S::stopGlyph + S::stopSpacing;
        p.setPen(TTheme::onAccent());
        p.drawText(QRectF(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    MeetingSheetContent *m_owner;
};

} // namespace

QString MeetingRecorderView::timeText(double seconds)
{
    // Negative input gives 0, and fractions are cut off, so 59.9 shows as "00:59".
    const qint64 s = seconds > 0 ? qint64(seconds) : 0;
    // From an hour on, hours are not padded. For example, 3725 seconds gives 1, then 125 / 60 = 2,
    // then 5, which shows as "1:02:05".
    if (s >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    return QString::asprintf("%02lld:%02lld", (s % 3600) / 60, s % 60);
}

QString MeetingRecorderView::titleFor(const MeetingCoordinator::Phase &phase)
{
    // Any other kind of phase, or a recording without a profile name, falls back to the generic
    // title.
    if (phase.kind == MeetingCoordinator::Phase::Kind::recording && phase.profileName)
        return *phase.profileName;
    return QStringLiteral("Встреча");
}

MeetingRecorderView::MeetingRecorderView(
    MeetingCoordinator::Phase phase, std::function<void()> onStop, std::function<void()> onCancel, QWidget *parent)
    : MeetingSheetContent(S::width, parent)
    , m_onStop(std::move(onStop))
    , m_onCancel(std::move(onCancel))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(S::padding, S::padding, S::padding, S::padding);
    column->setSpacing(S::spacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(int(S::headerSpacing));
    m_dot = new RedDot(this);
    // A long profile name wraps beside the time rather than being cut.
    m_title = label(titleFor(phase), TFont::display(S::titleSize, QFont::DemiBold), Tone::text, true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_time = label(timeText(0), TFont::mono(S::timeSize), Tone::text);
    header->addWidget(m_dot, 0, Qt::AlignVCenter);
    // The title takes stretch 1, so it gets the width left over while the dot and the time keep
    // their natural size.
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    header->addWidget(m_time, 0, Qt::AlignVCenter);
    column->addLayout(header);

    m_line = label(QStringLiteral("Идёт запись встречи"), TFont::display(S::lineSize, QFont::Normal), Tone::textMuted);
    column->addWidget(m_line, 0, Qt::AlignHCenter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(int(S::buttonSpacing));
    m_stop = new StopButton(this);
    // A click only opens the confirmation; onStop runs from its answer.
    connect(m_stop, &QAbstractButton::clicked, this, &MeetingRecorderView::askToStop);
    // The lambda reads m_onCancel when clicked, not when the button is built.
    m_cancel = new TButton({ .title = QStringLiteral("Отмена"),
                               .dark = dark(),
                               .size = TButton::TButtonSize::md,
                               .action =
                                   [this] {
                                       if (m_onCancel)
                                           m_onCancel();
                                   } },
        this);
    buttons->addWidget(m_stop, 1);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    // The dot fades to 0.45 and back, for as long as the sheet is shown.
    m_pulse = new QSequentialAnimationGroup(this);
    // Two steps, full strength to pulseLow and back. The group's loop count is set below to repeat
    // them forever.
    for (const auto &[from, to] : { std::pair { 1.0, S::pulseLow }, std::pair { S::pulseLow, 1.0 } }) {
        auto *step = new QVariantAnimation(m_pulse);
        step->setStartValue(from);
        step->setEndValue(to);
        step->setDuration(S::pulseMs);
        step->setEasingCurve(TMotion::easeInOut());
        // Connected last: setting the values already reports them.
        auto *dot = static_cast<RedDot *>(m_dot);
        connect(
            step, &QVariantAnimation::valueChanged, m_dot, [dot](const QVariant &v) { dot->setOpacity(v.toReal()); });
        m_pulse->addAnimation(step);
    }
    m_pulse->setLoopCount(-1);

    // The stop button's glow is first applied here, not in its constructor.
    restyle();
}

void MeetingRecorderView::showEvent(QShowEvent *event)
{
    MeetingSheetContent::showEvent(event);
    // With animations off (screenshots), the dot rests at full strength.
    if (!TMotion::instant() && m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
}

bool MeetingRecorderView::pulsing() const { return m_pulse->state() == QAbstractAnimation::Running; }

// Only the title follows the phase; the time and the status line do not change here.
void MeetingRecorderView::setPhase(const MeetingCoordinator::Phase &phase) { m_title->setText(titleFor(phase)); }

void MeetingRecorderView::setElapsed(double seconds) { m_time->setText(timeText(seconds)); }

void MeetingRecorderView::askToStop()
{
    // m_confirm is a QPointer and becomes null when the box, deleted on close, is destroyed. A
    // second click while the question is open does nothing, and after it closes a new question can
    // be asked.
    if (m_confirm)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Talvona"), QStringLiteral("Остановить запись?"),
        QMessageBox::NoButton, this);
    box->setInformativeText(QStringLiteral(
        "Аудио загрузится на сервер для обработки, а затем будет удалено там после получения транскрипта."));
    box->setTextFormat(Qt::PlainText);
    QPushButton *stop = box->addButton(QStringLiteral("Остановить"), QMessageBox::DestructiveRole);
    QPushButton *keep = box->addButton(QStringLiteral("Продолжить запись"), QMessageBox::RejectRole);
    // Return and Escape both pick "keep recording", so a stray key never stops the recording.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window modality blocks input to the sheet's window only.
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::buttonClicked, this, [this, stop](QAbstractButton *clicked) {
        // Any other answer just closes the box.
        if (clicked == stop && m_onStop)
            m_onStop();
    });
    m_confirm = box;
    // Not exec(): the interface keeps running while the question is open.
    box->open();
}

// The dot only needs a repaint, because it reads the theme red itself.
void MeetingRecorderView::restyle()
{
    m_cancel->setDark(dark());
    static_cast<StopButton *>(m_stop)->restyle();
    m_dot->update();
}
