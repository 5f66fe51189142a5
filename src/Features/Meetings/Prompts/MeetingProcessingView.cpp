/*
 * Builds the sheet shown after a recording. It has a title and a status area that swaps between a
 * determinate bar, a spinner and one of three glyphs. Below those sit a red error message and a
 * single button. setPhase maps the coordinator's phase kind to which of these parts are visible
 * and what they say, while restyle only recolours. The button runs press: for done, failed and
 * uploadPending it ends the flow, and for other kinds it just closes the sheet. For done it also
 * opens the transcript.
 */
#include "Features/Meetings/Prompts/MeetingProcessingView.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Theme/TFont.h"
#include "Features/Meetings/Prompts/EmojiGlyph.h"
#include "Features/Meetings/Prompts/MeetingSheetStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace S = MeetingSheetStyle::Processing;
using Kind = MeetingCoordinator::Phase::Kind;

namespace {

// A determinate bar: the share done in the accent on a faint track.
class ProgressBar : public QWidget
{
public:
    explicit ProgressBar(MeetingSheetContent *owner)
        : QWidget(owner)
        , m_owner(owner)
    {
        setFixedHeight(int(S::barHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setValue(double v)
    {
        m_value = std::clamp(v, 0.0, 1.0);
        update();
    }
    double value() const { return m_value; }

protected:
    // Colours are read at paint time, so restyle only needs to call update().
    void paintEvent(QPaintEvent *) override
    {
        const TTheme t(m_owner->dark());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A radius of half the height gives fully rounded ends to both the track and the fill.
        const qreal r = height() / 2.0;
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(track, t.hairlineStrong());
        if (m_value > 0) {
            QPainterPath done;
            // The filled part is never narrower than the bar is tall, so a small share still draws
            // as a full pill: at a width of 200, a height of 6 and a value of 0.01, the 2 px fill
            // becomes 6 px.
            done.addRoundedRect(QRectF(0, 0, std::max(height() * 1.0, width() * m_value), height()), r, r);
            p.fillPath(done, t.accent());
        }
    }

private:
    MeetingSheetContent *m_owner;
    double m_value = 0;
};

} // namespace

QString MeetingProcessingView::uploadText(double progress)
{
    // The value is clamped to 0..1 and then floored; the tiny epsilon stops rounding error from
    // losing a point. In double, 0.29 * 100 is 28.999999999999996, which would floor to 28 instead
    // of 29. A progress of 1.7 shows 100, and a negative one shows 0.
    const int percent = int(std::floor(std::clamp(progress, 0.0, 1.0) * 100 + 1e-9));
    return QStringLiteral("Загрузка %1%").arg(percent);
}

QString MeetingProcessingView::statusText(MeetingStatus status)
{
    switch (status) {
    case MeetingStatus::UPLOADING:
        return QStringLiteral("Загрузка…");
    case MeetingStatus::QUEUED:
        return QStringLiteral("В очереди обработки…");
    case MeetingStatus::TRANSCRIBING:
        return QStringLiteral("Распознавание речи и спикеров…");
    case MeetingStatus::SUMMARIZING:
        return QStringLiteral("Создание протокола…");
    case MeetingStatus::DONE:
        return QStringLiteral("Готово");
    case MeetingStatus::FAILED:
        return QStringLiteral("Ошибка");
    case MeetingStatus::EXPIRED:
        return QStringLiteral("Сессия истекла");
    }
    // Reached only for a value outside the listed statuses, which gives an empty line.
    return {};
}

MeetingProcessingView::MeetingProcessingView(MeetingCoordinator::Phase phase, Callbacks callbacks, QWidget *parent)
    : MeetingSheetContent(S::width, parent)
    , m_cb(std::move(callbacks))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(S::padding, S::padding, S::padding, S::padding);
    column->setSpacing(S::spacing);

    m_title = label(QStringLiteral("Обработка встречи"), TFont::display(S::titleSize, QFont::DemiBold), Tone::text);
    column->addWidget(m_title, 0, Qt::AlignHCenter);

    auto *status = new QVBoxLayout;
    // The object name lets setPhase find this layout again and change its spacing for each phase.
    status->setObjectName(QStringLiteral("status"));
    m_bar = new ProgressBar(this);
    status->addWidget(m_bar);
    m_spinner = new TSpinner(S::spinner, theme().textMuted(), this);
    status->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // Creates one glyph for each result kind, keyed by the kind's int value; done uses its own
    // size constant. setPhase later shows only the glyph that matches the current kind.
    for (auto [kind, size] : { std::pair { Kind::done, S::doneGlyph }, std::pair { Kind::failed, S::otherGlyph },
             std::pair { Kind::uploadPending, S::otherGlyph } }) {
        const auto glyphKind = kind == Kind::done ? EmojiGlyph::Kind::checkMark
            : kind == Kind::failed                ? EmojiGlyph::Kind::warning
                                                  : EmojiGlyph::Kind::hourglass;
        auto *glyph = new EmojiGlyph(glyphKind, size, this);
        m_glyphs.insert(int(kind), glyph);
        status->addWidget(glyph, 0, Qt::AlignHCenter);
    }
    m_status = label(QString(), TFont::display(S::statusSize, QFont::Medium), Tone::text, true);
    m_status->setAlignment(Qt::AlignHCenter);
    status->addWidget(m_status);
    m_resultTitle = label(QString(), TFont::display(S::otherSize, QFont::DemiBold), Tone::text, true);
    m_resultTitle->setAlignment(Qt::AlignHCenter);
    status->addWidget(m_resultTitle);
    m_hint = label(QString(), TFont::display(S::hintSize, QFont::Normal), Tone::textMuted, true);
    m_hint->setAlignment(Qt::AlignHCenter);
    status->addWidget(m_hint);
    column->addLayout(status);

    m_message = label(QString(), TFont::display(S::messageSize, QFont::Normal), Tone::red, true);
    m_message->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_message);
    // The title and whether the button is primary are set by setPhase, which is called at the end
    // of the constructor.
    m_button = new TButton(
        { .title = QString(), .dark = dark(), .size = TButton::TButtonSize::md, .action = [this] { press(); } }, this);
    column->addWidget(m_button, 0, Qt::AlignHCenter);

    setPhase(phase);
}

EmojiGlyph *MeetingProcessingView::glyph() const
{
    // m_glyphs is a hash, so its iteration order is unspecified, but setPhase leaves at most one
    // glyph visible. When none is visible, as while uploading or processing, the result is
    // nullptr.
    for (EmojiGlyph *g : m_glyphs) {
        if (!g->isHidden())
            return g;
    }
    return nullptr;
}

void MeetingProcessingView::setPhase(const MeetingCoordinator::Phase &phase)
{
    m_phase = phase;
    const Kind kind = phase.kind;
    const bool uploading = kind == Kind::uploading, processing = kind == Kind::processing;
    auto *status = findChild<QVBoxLayout *>(QStringLiteral("status"));
    // The bar and spinner phases use the busy spacing; every other kind, results included, uses
    // the result spacing.
    status->setSpacing(int(uploading || processing ? S::busySpacing : S::resultSpacing));

    m_bar->setVisible(uploading);
    // The value is set in every phase and clamped by ProgressBar, even while the bar is hidden.
    static_cast<ProgressBar *>(m_bar)->setValue(phase.progress);
    m_spinner->setVisible(processing);
    for (auto it = m_glyphs.cbegin(); it != m_glyphs.cend(); ++it)
        it.value()->setVisible(it.key() == int(kind));

    QString statusLine, resultTitle, hint, message, button;
    bool ends = true;
    switch (kind) {
    case Kind::uploading:
        statusLine = uploadText(phase.progress);
        break;
    case Kind::processing:
        statusLine = statusText(phase.serverStatus);
        hint = QStringLiteral("Можно закрыть окно — мы напомним когда готово.");
        break;
    case Kind::done:
        resultTitle = QStringLiteral("Готово");
        button = QStringLiteral("Открыть транскрипт");
        break;
    case Kind::failed:
        resultTitle = QStringLiteral("Не удалось обработать встречу");
        message = phase.message;
        button = QStringLiteral("Закрыть");
        break;
    case Kind::uploadPending:
        resultTitle = QStringLiteral("Загрузим, как появится интернет");
        hint = QStringLiteral("Запись сохранена. Отправим на обработку автоматически.");
        button = QStringLiteral("Понятно");
        break;
    // Kinds not listed here fill in no text and end up with only the button that closes the sheet.
    default:
        break;
    }
    // Any kind that set no button title gets the non-primary "Свернуть", which closes the sheet
    // without ending the flow; uploading and processing land here.
    if (button.isEmpty()) {
        button = QStringLiteral("Свернуть");
        ends = false;
    }
    m_status->setText(statusLine);
    m_status->setVisible(!statusLine.isEmpty());
    m_resultTitle->setText(resultTitle);
    m_resultTitle->setVisible(!resultTitle.isEmpty());
    m_resultTitle->setFont(TFont::display(kind == Kind::done ? S::doneSize : S::otherSize, QFont::DemiBold));
    m_hint->setText(hint);
    m_hint->setVisible(!hint.isEmpty());
    m_message->setText(message);
    // Visibility is tied to the kind, not to the text, so a failed phase with an empty message
    // still shows the empty label.
    m_message->setVisible(kind == Kind::failed);
    m_button->setTitle(button);
    m_button->setPrimary(ends);
    // The visibility and text changes alter the size hint, so the layout is asked to recompute.
    updateGeometry();
}

QStringList MeetingProcessingView::shownTexts() const
{
    QStringList out;
    // The order is status, result title, hint, message. isHidden reflects only each label's own
    // flag, so the list stays the same even while the sheet itself is hidden.
    for (QLabel *l : { m_status, m_resultTitle, m_hint, m_message }) {
        if (!l->isHidden())
            out.append(l->text());
    }
    return out;
}

void MeetingProcessingView::press()
{
    // The callbacks may close this sheet; what they need is copied first.
    const Kind kind = m_phase.kind;
    const QString meetingId = m_phase.meetingId;
    const Callbacks cb = m_cb;
    // These are the same three kinds that setPhase gives their own, primary button title.
    const bool ends = kind == Kind::done || kind == Kind::failed || kind == Kind::uploadPending;
    if (ends && cb.dismissResult)
        cb.dismissResult();
    // onClose runs on every press, after dismissResult and before openMeeting.
    if (cb.onClose)
        cb.onClose();
    // Only a finished meeting with a non-empty id is opened; in every other case press just closes
    // the sheet.
    if (kind == Kind::done && !meetingId.isEmpty() && cb.openMeeting)
        cb.openMeeting(meetingId);
}

void MeetingProcessingView::restyle()
{
    m_button->setDark(dark());
    m_spinner->setColor(theme().textMuted());
    m_bar->update();
}
