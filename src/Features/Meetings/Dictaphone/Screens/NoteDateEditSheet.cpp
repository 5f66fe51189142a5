/*
 * Lets the user pick a new day for one meeting record in a calendar and saves it. Save sets the
 * saving state, then starts the run coroutine, which asks the backend first through the patch
 * function (only for records where isServerInitiated() is true) and then writes the day into the
 * MeetingStore. The m_saving and m_failed flags are the only state the buttons and error line
 * read, and showState redraws them after every change. A failure in either step shows the error
 * and re-enables Save for a retry; success closes the sheet through onClose.
 */
#include "Features/Meetings/Dictaphone/Screens/NoteDateEditSheet.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TFont.h"
#include "Features/Meetings/Sync/MeetingPoller.h"
#include "Features/Meetings/Sync/MeetingStore.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 320;
const QString kFailed = QStringLiteral("Не удалось сохранить — проверьте сеть и попробуйте ещё раз");
} // namespace

NoteDateEditSheet::NoteDateEditSheet(
    MeetingRecord record, MeetingStore &store, bool dark, PatchNoteDate patch, QWidget *parent)
    : DictaphoneSheet(kWidth, parent)
    , m_record(std::move(record))
    , m_store(store)
    , m_patch(std::move(patch))
{
    setObjectName(QStringLiteral("noteDateEditSheet"));
    // Callers that pass no function, such as the app, get the real backend call; tests can pass
    // their own to control whether the backend accepts.
    if (!m_patch) {
        m_patch = [](QString id, QString date) { return MeetingPoller::patchNoteDate(std::move(id), std::move(date)); };
    }
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(12);

    col->addWidget(
        label(QStringLiteral("Дата записи"), TFont::display(15, QFont::Bold), Tone::text), 0, Qt::AlignHCenter);
    const QFont small = TFont::display(12, QFont::Normal);
    // The title is cut with an ellipsis to kWidth - 40 = 280 pixels, the sheet width less the
    // 20-pixel margins on both sides; the tooltip keeps the full title.
    QLabel *title = label(
        QFontMetrics(small).elidedText(m_record.displayTitle(), Qt::ElideRight, kWidth - 40), small, Tone::textMuted);
    title->setObjectName(QStringLiteral("recordTitle"));
    title->setToolTip(m_record.displayTitle());
    col->addWidget(title, 0, Qt::AlignHCenter);

    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("dayPicker"));
    // The Russian locale gives the month and weekday names in the same language as the rest of the
    // sheet.
    m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    // The picker opens on the record's current day, so Save without a change writes that same day
    // back.
    m_calendar->setSelectedDate(m_record.noteDay().date());
    col->addWidget(m_calendar);

    m_error = label(kFailed, TFont::display(11.5, QFont::Normal), Tone::red, true);
    m_error->setObjectName(QStringLiteral("saveError"));
    col->addWidget(m_error);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    TButton::Options o;
    o.size = TButton::TButtonSize::md;
    o.dark = dark;
    o.title = QStringLiteral("Отмена");
    o.action = [this] {
        if (onClose)
            onClose();
    };
    m_cancel = new TButton(o, this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    o.title = QStringLiteral("Сохранить");
    o.primary = true;
    o.action = [this] { save(); };
    m_save = new TButton(o, this);
    m_save->setObjectName(QStringLiteral("save"));
    row->addStretch(1);
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    row->addStretch(1);
    col->addLayout(row);

    // showState runs last, after styling, so the error line starts hidden (m_failed is false) and
    // the size fits the widgets that are actually shown.
    setDark(dark);
    restyle();
    showState();
}

QDate NoteDateEditSheet::day() const { return m_calendar->selectedDate(); }
void NoteDateEditSheet::setDay(QDate day) { m_calendar->setSelectedDate(day); }

void NoteDateEditSheet::save()
{
    // A second press while a save is in progress is ignored; the Save button is also disabled by
    // showState.
    if (m_saving)
        return;
    m_saving = true;
    // An earlier failure is cleared so the error line hides while the retry runs.
    m_failed = false;
    showState();
    // The day becomes the string form that both the patch call and the record use. The task is not
    // awaited, so save returns while run goes on; m_saving stops another run from starting until
    // this one ends.
    run(MeetingRecord::noteDateString(day().startOfDay()));
}

QCoro::Task<void> NoteDateEditSheet::run(QString noteDate)
{
    // The sheet can be closed and destroyed during either co_await. The QPointer becomes null when
    // that happens, so every member access after a suspension is guarded by it.
    QPointer<NoteDateEditSheet> self(this);
    // The store pointer and the id are copied before the first suspension, so the store update
    // does not read members of a sheet that may already be gone.
    MeetingStore *store = &m_store;
    const QString id = m_record.meetingId;
    bool accepted = true;
    // For other records the backend is not asked, and accepted stays true, so only the local store
    // changes.
    if (m_record.isServerInitiated()) {
        QCoro::Task<bool> patching = m_patch(id, noteDate);
        accepted = co_await patching;
    }
    // A rejected patch leaves the store untouched; the flags are reset only if the sheet still
    // exists.
    if (!accepted) {
        if (self) {
            m_failed = true;
            m_saving = false;
            showState();
        }
        co_return;
    }
    bool stored = true;
    try {
        // The lambda captures noteDate by value because it may run after this frame has moved on.
        QCoro::Task<void> updating = store->update(id, [noteDate](MeetingRecord &r) { r.noteDate = noteDate; });
        co_await updating;
    } catch (const std::exception &e) {
        // The backend has the new day; a retry sends it again and writes the record.
        qWarning("[Talvona] NoteDateEditSheet: the new day was not written: %s", e.what());
        stored = false;
    }
    // If the sheet is gone the store write still happened; there is just no interface left to
    // update.
    if (!self)
        co_return;
    if (!stored) {
        m_failed = true;
        m_saving = false;
        showState();
        co_return;
    }
    if (onClose)
        onClose();
}

void NoteDateEditSheet::showState()
{
    m_error->setVisible(m_failed);
    // While saving, the button reads "Сохраняем…" and is disabled; adjustSize refits the sheet
    // when the error line appears or hides.
    m_save->setTitle(m_saving ? QStringLiteral("Сохраняем…") : QStringLiteral("Сохранить"));
    m_save->setEnabled(!m_saving);
    adjustSize();
}

void NoteDateEditSheet::restyle()
{
    const TTheme t = theme();
    m_cancel->setDark(dark());
    m_save->setDark(dark());
    QColor base = background(dark());
    auto rgba = [](const QColor &c) {
        // Formats a QColor as a style-sheet rgba() value with all four channels, so translucent
        // theme colors keep their alpha.
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    m_calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QWidget { alternate-background-color: %1; background: %1; color: %2; }"
                       "QCalendarWidget QAbstractItemView { selection-background-color: %3; selection-color: %4; }"
                       "QCalendarWidget QAbstractItemView:disabled { color: %5; }"
                       "QCalendarWidget QToolButton { color: %2; background: transparent; border: none;"
                       " font-weight: 600; padding: 2px 6px; }"
                       "QCalendarWidget QToolButton::menu-indicator { image: none; }"
                       "QCalendarWidget QSpinBox { color: %2; background: %1; selection-background-color: %3; }")
            .arg(rgba(base), rgba(t.text()), rgba(t.accent()), rgba(TTheme::onAccent()), rgba(t.textDim())));
    QTextCharFormat weekend;
    // Saturday and Sunday get the normal text color, so weekends look like the other days instead
    // of taking the calendar's own weekend color.
    weekend.setForeground(t.text());
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    QTextCharFormat header;
    header.setForeground(t.textMuted());
    m_calendar->setHeaderTextFormat(header);
}
