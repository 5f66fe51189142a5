/*
 * Builds the placeholder shown instead of the transcript and summary for a meeting without a
 * usable result, picking the mark, title, body and actions from the status state. show() rebuilds
 * the whole content widget whenever the state changes, except when only the resubmitting flag
 * differs and a resubmit button exists; then it only switches that button's busy look. rebuild()
 * replaces the previous content widget with a new column, with stretches above and below to centre
 * it vertically. Buttons forward clicks to onRetryUpload and onResubmit only if those are set at
 * click time.
 */
#include "Features/Meetings/Library/Detail/MeetingStatusPane.h"

#include "DesignSystem/Controls/TSpinner.h"
#include "DesignSystem/Icons/TIconView.h"
#include "DesignSystem/Theme/TFont.h"
#include "DesignSystem/Theme/TTheme.h"
#include "Features/Meetings/Library/Detail/MeetingDetailWidgets.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The emoji, or the design system's icon when no font has a glyph for it
// (without a colour-emoji font it would be an empty box).
QWidget *emojiMark(const QString &emoji, TIcon fallback, const QColor &color, QWidget *parent)
{
    // The system's general font at 40 pt, which is also the size of the fallback icon.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(40);
    // Only the first code point is checked, so for an emoji followed by a variation selector the
    // base character decides.
    if (!QFontMetricsF(font).inFontUcs4(emoji.toUcs4().value(0)))
        return new TIconView(fallback, 40, color, parent);
    auto *label = new QLabel(emoji, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    DetailStyle::setTextColor(label, color);
    return label;
}

} // namespace

MeetingStatusPane::MeetingStatusPane(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("statusPane"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(40, 40, 40, 40);
    m_layout->setSpacing(0);
}

void MeetingStatusPane::show(const State &state)
{
    // m_built makes the first call build even when the state equals the default State.
    if (m_built && state == m_state)
        return;
    // Only the busy flag changed: keep the button (and the focus on it).
    if (m_built && m_resubmit && state.state == m_state.state && state.failureMessage == m_state.failureMessage
        && state.hasLocalAudio == m_state.hasLocalAudio && state.dark == m_state.dark) {
        // The new state is still stored so later comparisons see the current busy flag.
        m_state = state;
        m_resubmit->setBusy(state.isResubmitting);
        return;
    }
    m_state = state;
    m_built = true;
    rebuild();
}

void MeetingStatusPane::rebuild()
{
    using MeetingDetailTexts::StatusState;
    // The old content is taken out of the layout and deleted on a later event-loop turn. A button
    // inside it whose click led here can then finish its handler.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    // The old button goes with the old content. Only the failed state with local audio sets it
    // again, so show's fast path applies only there.
    m_resubmit = nullptr;
    const TTheme t(m_state.dark);
    m_content = new QWidget(this);
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addStretch(1);
    // Titles are centred plain labels in the theme's text colour, named "statusTitle" for lookup.
    auto title = [&](const QString &text, qreal size, QFont::Weight weight) {
        QLabel *label = DetailStyle::plainLabel(text, TFont::display(size, weight), t.text(), m_content);
        label->setObjectName(QStringLiteral("statusTitle"));
        col->addWidget(label, 0, Qt::AlignHCenter);
    };
    auto body = [&](const QString &text, const QColor &color, bool centered, const QString &name) {
        // Body text wraps within a 520 px column centred in the block.
        auto *block = new DetailTextBlock(text, TFont::display(12, QFont::Normal), color, m_content);
        block->setObjectName(name);
        block->setCentered(centered);
        // Full width: a box layout gives aligned wrapping text the height of a wider line.
        block->setColumnWidth(520);
        col->addWidget(block);
    };
    switch (m_state.state) {
    case StatusState::waiting: {
        col->addWidget(emojiMark(QStringLiteral("⏳"), TIcon::history, t.text(), m_content), 0, Qt::AlignHCenter);
        title(QStringLiteral("Ждём интернет"), 15, QFont::DemiBold);
        body(QStringLiteral("Загрузим запись на обработку автоматически, как только появится соединение."),
            t.textMuted(), true, QStringLiteral("statusBody"));
        auto *retry = new DetailLinkButton(
            QStringLiteral("Повторить сейчас"), TFont::display(12.5, QFont::DemiBold), t.accent(), m_content);
        retry->setObjectName(QStringLiteral("retryUpload"));
        // The callback is read when the click happens, so it may be assigned after the pane is
        // built.
        connect(retry, &QAbstractButton::clicked, this, [this] {
            if (onRetryUpload)
                onRetryUpload();
        });
        col->addWidget(retry, 0, Qt::AlignHCenter);
        break;
    }
    case StatusState::expired:
        col->addWidget(emojiMark(QStringLiteral("⌛"), TIcon::history, t.text(), m_content), 0, Qt::AlignHCenter);
        title(QStringLiteral("Сессия истекла"), 14, QFont::DemiBold);
        body(QStringLiteral("Транскрипт не был забран с сервера за 24 часа."), t.textMuted(), false,
            QStringLiteral("statusBody"));
        break;
    case StatusState::failed:
        col->addWidget(emojiMark(QStringLiteral("⚠️"), TIcon::info, t.text(), m_content), 0, Qt::AlignHCenter);
        title(QStringLiteral("Обработка не удалась"), 15, QFont::DemiBold);
        // The failure message is shown in red only when one was given.
        if (m_state.failureMessage)
            body(*m_state.failureMessage, t.red(), true, QStringLiteral("failureMessage"));
        // Resubmitting needs the audio on disk. Without it, a dim note takes the button's place.
        if (m_state.hasLocalAudio) {
            col->addSpacing(4);
            m_resubmit = new DetailPillButton(
                QStringLiteral("Отправить заново"), QStringLiteral("Отправляем…"), t.dark(), m_content);
            m_resubmit->setObjectName(QStringLiteral("resubmit"));
            // The busy look is applied at build time; later flag-only changes go through show's
            // fast path.
            m_resubmit->setBusy(m_state.isResubmitting);
            connect(m_resubmit, &QAbstractButton::clicked, this, [this] {
                if (onResubmit)
                    onResubmit();
            });
            col->addWidget(m_resubmit, 0, Qt::AlignHCenter);
        } else {
            QLabel *note = DetailStyle::plainLabel(QStringLiteral("Аудио удалено — повтор недоступен."),
                TFont::display(11.5, QFont::Normal), t.textDim(), m_content);
            note->setObjectName(QStringLiteral("audioGoneNote"));
            col->addWidget(note, 0, Qt::AlignHCenter);
        }
        break;
    case StatusState::processing:
        // The processing state shows only a spinner and a title, with no actions.
        col->addWidget(new TSpinner(32, t.textMuted(), m_content), 0, Qt::AlignHCenter);
        title(QStringLiteral("Идёт обработка…"), 13, QFont::Medium);
        break;
    }
    // The stretches above and below keep the column vertically centred.
    col->addStretch(1);
    m_layout->addWidget(m_content);
    m_content->show(); // now, not on the layout's next turn
}
