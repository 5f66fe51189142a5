/*
 * Tests the notes and meetings list: the text and grouping helpers in DictaphoneListText,
 * DictaphoneListView with its calendar, detail and delete dialogs, and NoteDateEditSheet. Each
 * test gets a real MeetingStore in a fresh temporary folder from init. Views are built with fake
 * dependencies from deps, which record started recordings and server deletes into member lists and
 * answer date patches through answerLater. m_patchDelay and m_patchAnswer are read on every patch
 * call, so a test sets them before a save to decide how it ends. Unless a test asks otherwise,
 * today is pinned to kToday so relative day titles stay stable.
 */
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Theme/TTheme.h"
#include "FakeClipboard.h"
#include "Features/Meetings/Dictaphone/DictaphoneDetailView.h"
#include "Features/Meetings/Dictaphone/Screens/DictaphoneCard.h"
#include "Features/Meetings/Dictaphone/Screens/DictaphoneListText.h"
#include "Features/Meetings/Dictaphone/Screens/DictaphoneListView.h"
#include "Features/Meetings/Dictaphone/Screens/NoteCalendarHeader.h"
#include "Features/Meetings/Dictaphone/Screens/NoteDateEditSheet.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "TaskRunner.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QCoroTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace DictaphoneListText;

namespace {

// Fixed "today" for the helpers and for views built with fixedToday, so titles and grouping do not
// depend on the clock.
const QDate kToday(2025, 3, 12);

// The creation time is stored in UTC and the duration is always 95 s; noteDate is the raw string
// that the list parses, and is absent by default.
MeetingRecord rec(const QString &id, MeetingSource source, const QDateTime &created,
    std::optional<QString> noteDate = std::nullopt, MeetingStatus status = MeetingStatus::DONE)
{
    MeetingRecord r(id, status, created.toUTC(), 95);
    r.source = source;
    r.noteDate = noteDate;
    return r;
}

// A local time on the given day; rec converts it to UTC.
QDateTime at(QDate day, int hour, int minute = 0) { return QDateTime(day, QTime(hour, minute)); }

// Stands in for the backend's answer to a date patch: it waits delayMs when that is positive and
// then yields the given answer, so a test can keep a save in flight.
QCoro::Task<bool> answerLater(int delayMs, bool answer)
{
    if (delayMs > 0) {
        QCoro::Task<void> pause = QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        co_await pause;
    }
    co_return answer;
}

QCoro::Task<void> nothing() { co_return; }

// Keeps list order, so comparisons check order as well as membership.
QStringList ids(const QList<MeetingRecord> &records)
{
    QStringList out;
    for (const MeetingRecord &r : records)
        out << r.meetingId;
    return out;
}

} // namespace

class DictaphoneListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Clipboard::install(std::make_unique<FakeClipboard>()); }

    void init()
    {
        m_starts.clear();
        m_serverDeletes.clear();
        m_patchDelay = 0;
        m_patchAnswer = true;
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<MeetingStore>(m_dir->path());
        QTRY_VERIFY(m_store->didLoad());
    }

    void cleanup()
    {
        m_store.reset();
        m_dir.reset();
    }

    void grouping()
    {
        // Listed newest first by creation time; recordsOf keeps this order and drops records of
        // other sources.
        const QList<MeetingRecord> store {
            rec("late-today", MeetingSource::voiceNote, at(kToday, 18)),
            rec("call", MeetingSource::call, at(kToday, 17)),
            rec("tomorrow", MeetingSource::voiceNote, at(kToday, 16), "2025-03-13"),
            rec("tie-a", MeetingSource::voiceNote, at(kToday, 9)),
            rec("tie-b", MeetingSource::voiceNote, at(kToday, 9)),
            rec("bad-date", MeetingSource::voiceNote, at(kToday.addDays(-1), 8), "13.03.2025"),
            rec("old", MeetingSource::voiceNote, at(kToday, 7), "2024-03-05"),
            rec("meeting", MeetingSource::inPerson, at(kToday, 6)),
        };
        const QList<MeetingRecord> notes = recordsOf(store, MeetingSource::voiceNote);
        QCOMPARE(ids(notes), QStringList({ "late-today", "tomorrow", "tie-a", "tie-b", "bad-date", "old" }));
        QCOMPARE(ids(recordsOf(store, MeetingSource::call)), QStringList({ "call" }));

        // A note's day is its noteDate when that parses as an ISO date, and otherwise the day it
        // was made. Groups run newest day first and keep input order within a day. "tomorrow" was
        // made today but moved to 13 March; "bad-date" holds a non-ISO string and falls back to 11
        // March; "old" moves to 5 March 2024. That gives four groups.
        const QList<DayGroup> groups = groupByNoteDay(notes);
        QCOMPARE(groups.size(), 4);
        QCOMPARE(groups[0].day, kToday.addDays(1)); // a note moved to tomorrow is on top
        QCOMPARE(groups[1].day, kToday);
        // tie-a and tie-b share a time and keep their input order.
        QCOMPARE(ids(groups[1].items), QStringList({ "late-today", "tie-a", "tie-b" }));
        QCOMPARE(groups[2].day, kToday.addDays(-1)); // unreadable note date: the day it was made
        QCOMPARE(groups[3].day, QDate(2024, 3, 5));
        QCOMPARE(ids(recordsOn(notes, kToday)), QStringList({ "late-today", "tie-a", "tie-b" }));
    }

    void texts_data()
    {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("want");
        // A zero length shows a dash; 7500 s is 2 h with 300 s left over, so 2 h 5 min.
        QTest::newRow("0 s") << durationText(0) << "—";
        QTest::newRow("59 s") << durationText(59) << "59 сек";
        QTest::newRow("60 s") << durationText(60) << "1 мин";
        QTest::newRow("3599 s") << durationText(3599) << "59 мин";
        QTest::newRow("3600 s") << durationText(3600) << "1 ч 0 мин";
        QTest::newRow("7500 s") << durationText(7500) << "2 ч 5 мин";
        QTest::newRow("today") << dayTitle(kToday, kToday) << "Сегодня";
        QTest::newRow("yesterday") << dayTitle(kToday.addDays(-1), kToday) << "Вчера";
        QTest::newRow("tomorrow") << dayTitle(kToday.addDays(1), kToday) << "Завтра";
        // Only yesterday, today and tomorrow get words; other dates show day and month, and the
        // year is added when it differs from today's, even for a date two days back across New
        // Year.
        QTest::newRow("this year") << dayTitle(QDate(2025, 3, 5), kToday) << "5 марта";
        QTest::newRow("other year") << dayTitle(QDate(2024, 3, 5), kToday) << "5 марта 2024";
        QTest::newRow("new year's eve from January")
            << dayTitle(QDate(2024, 12, 31), QDate(2025, 1, 2)) << "31 декабря 2024";
        QTest::newRow("phrase today") << dayPhrase(kToday, kToday) << "сегодня";
        QTest::newRow("phrase date") << dayPhrase(QDate(2025, 3, 5), kToday) << "5 марта";
        // Counts follow Russian plural forms: 1 and 21 take the singular, 2 the few form, and 5, 7
        // and 11 the many form; zero gives no text.
        for (const auto &[n, want] : QList<QPair<int, QString>> { { 1, "1 спикер" }, { 2, "2 спикера" },
                 { 5, "5 спикеров" }, { 7, "7 спикеров" }, { 11, "11 спикеров" }, { 21, "21 спикер" }, { 0, "" } }) {
            MeetingRecord r = rec("m", MeetingSource::inPerson, at(kToday, 9));
            r.detectedSpeakers = n;
            QTest::addRow("speakers %d", n) << speakerText(r) << want;
        }
        MeetingRecord note = rec("n", MeetingSource::voiceNote, at(kToday, 9));
        note.detectedSpeakers = 2;
        // Voice notes never show a speaker count, even with speakers detected.
        QTest::newRow("a voice note has no speakers") << speakerText(note) << "";
        const QList<QPair<MeetingStatus, QString>> badges { { MeetingStatus::UPLOADING, "ЗАГРУЗКА" },
            { MeetingStatus::QUEUED, "В ОЧЕРЕДИ" }, { MeetingStatus::TRANSCRIBING, "ОБРАБОТКА" },
            { MeetingStatus::SUMMARIZING, "САММАРИ" }, { MeetingStatus::DONE, "ГОТОВО" },
            { MeetingStatus::FAILED, "ОШИБКА" }, { MeetingStatus::EXPIRED, "ИСТЕКЛО" } };
        for (const auto &[status, label] : badges)
            QTest::addRow("badge %s", qPrintable(label)) << statusBadge(status).label << label;
    }

    void texts()
    {
        QFETCH(QString, got);
        QFETCH(QString, want);
        QCOMPARE(got, want);
    }

    void preview()
    {
        // A failed record without a message has no preview. With a message, that message becomes
        // the preview. A summary wins over the message even while the status stays FAILED.
        MeetingRecord r = rec("f", MeetingSource::voiceNote, at(kToday, 9), {}, MeetingStatus::FAILED);
        QCOMPARE(int(DictaphoneListText::preview(r).kind), int(Preview::Kind::none));
        r.failureMessage = QStringLiteral("Файл повреждён");
        QCOMPARE(DictaphoneListText::preview(r).text, QStringLiteral("Файл повреждён"));
        QCOMPARE(int(DictaphoneListText::preview(r).kind), int(Preview::Kind::failure));
        r.summary = MeetingSummary { QStringLiteral("Итог"), {}, {}, std::nullopt };
        QCOMPARE(int(DictaphoneListText::preview(r).kind), int(Preview::Kind::summary));
        // An untitled in-person record takes its source's label as its title.
        QCOMPARE(MeetingRecord(rec("x", MeetingSource::inPerson, at(kToday, 9))).displayTitle(),
            QStringLiteral("Очная встреча"));
    }

    void loadingThenEmpty()
    {
        // Its own folder and store rather than the ones from init, so the view is built before the
        // store has read its folder.
        QTemporaryDir dir;
        MeetingStore store(dir.path());
        DictaphoneListView view(MeetingSource::voiceNote, false, deps(&store));
        view.setSelectedDay(kToday);
        // Before the folder is read: the spinner only, even with a day picked.
        QVERIFY(view.findChild<QWidget *>("loading"));
        QVERIFY(!view.findChild<QWidget *>("dayFilterBar"));
        QTRY_VERIFY(store.didLoad());
        // Once loaded, a selected day with no notes shows the day-empty state and no count;
        // clearing the day brings the general empty state.
        QTRY_VERIFY(view.findChild<QWidget *>("emptyDayState"));
        QVERIFY(!view.findChild<QWidget *>("filterCount"));
        view.setSelectedDay(std::nullopt);
        QVERIFY(view.findChild<QWidget *>("emptyState"));

        // A call or an in-person meeting does not fill the notes screen.
        upsert(store, rec("c", MeetingSource::call, at(kToday, 9)));
        upsert(store, rec("p", MeetingSource::inPerson, at(kToday, 10)));
        // Checked without waiting: records of other sources leave the empty state in place, while
        // a voice note brings its card once the store change arrives.
        QVERIFY(view.findChild<QWidget *>("emptyState"));
        upsert(store, rec("n", MeetingSource::voiceNote, at(kToday, 11)));
        QTRY_VERIFY(view.findChild<QWidget *>("card-n"));
    }

    void recordButtons()
    {
        DictaphoneListView view(MeetingSource::inPerson, false, deps(m_store.get()));
        // A selected day adds a button that records on that day; its title uses the day phrase,
        // and the start call receives the source's raw name and the ISO date.
        view.setSelectedDay(QDate(2025, 3, 5));
        auto *onDay = view.findChild<TButton *>("recordOnDay");
        QVERIFY(onDay);
        QCOMPARE(onDay->title(), QStringLiteral("Записать встречу на 5 марта"));
        onDay->click();
        QCOMPARE(m_starts, QStringList({ "IN_PERSON 2025-03-05" }));
        QCOMPARE(view.selectedDay(), std::optional<QDate>(QDate(2025, 3, 5))); // the filter stays

        view.setSelectedDay(kToday);
        // With today selected, the phrase is a word rather than a date.
        QCOMPARE(view.findChild<TButton *>("recordOnDay")->title(), QStringLiteral("Записать встречу на сегодня"));
        // The header button drops the filter whatever the coordinator does.
        view.recordButton()->click();
        QCOMPARE(m_starts.last(), QStringLiteral("IN_PERSON none"));
        // No date is passed, which the fake writes as "none", and the calendar's own selection is
        // cleared too.
        QCOMPARE(view.selectedDay(), std::nullopt);
        QCOMPARE(view.calendar()->state().selected, std::nullopt);
    }

    void dayFilterFromCalendar()
    {
        upsert(*m_store, rec("a", MeetingSource::voiceNote, at(kToday, 9)));
        upsert(*m_store, rec("b", MeetingSource::voiceNote, at(kToday, 10)));
        upsert(*m_store, rec("y", MeetingSource::voiceNote, at(kToday.addDays(-1), 10)));
        DictaphoneListView view(MeetingSource::voiceNote, false, deps(m_store.get()));
        // Three notes on two days give two day headers.
        QCOMPARE(view.findChildren<QLabel *>("dayTitle").size(), 2);
        // Clicking a calendar day sets the filter, and the count is the number of notes on that
        // day. Cards from other days are not built at all, so findChild returns null rather than a
        // hidden card.
        view.calendar()->clickDay(kToday);
        QCOMPARE(view.selectedDay(), std::optional<QDate>(kToday));
        QCOMPARE(view.findChild<QLabel *>("filterCount")->text(), QStringLiteral("2"));
        QVERIFY(!view.findChild<QWidget *>("card-y"));
        QVERIFY(view.findChild<QWidget *>("card-a"));
        view.findChild<QAbstractButton *>("resetFilter")->click();
        QCOMPARE(view.selectedDay(), std::nullopt);
        QVERIFY(view.findChild<QWidget *>("card-y"));
    }

    void openDetail()
    {
        upsert(*m_store, rec("n", MeetingSource::voiceNote, at(kToday, 9)));
        upsert(*m_store, rec("p", MeetingSource::inPerson, at(kToday, 9)));
        QStringList opened;
        DictaphoneListView::Dependencies d = deps(m_store.get());
        // The injected factory is used for meetings only; voice notes open DictaphoneDetailView,
        // which is why only "p" is recorded. The onClose it receives is kept so the test can close
        // the meeting later.
        d.meetingDetail = [&](const MeetingRecord &r, bool, std::function<void()> onClose) {
            opened << r.meetingId;
            auto *w = new QLabel(r.meetingId);
            m_closeMeeting = onClose;
            return w;
        };
        QWidget window;
        auto *view = new DictaphoneListView(MeetingSource::voiceNote, false, d, &window);
        window.resize(800, 700);
        window.show();
        view->findChild<DictaphoneCard *>("card-n")->cardButton()->click();
        QCOMPARE(view->selectedId(), std::optional<QString>("n"));
        QVERIFY(view->detailDialog());
        auto *detail = view->detailDialog()->findChild<DictaphoneDetailView *>();
        QVERIFY(detail);
        QTRY_VERIFY(view->detailDialog()->isVisible());
        // The detail's onClose clears the selection and removes the dialog at once.
        detail->onClose();
        QCOMPARE(view->selectedId(), std::nullopt);
        QVERIFY(!view->detailDialog());

        DictaphoneListView meetings(MeetingSource::inPerson, false, d, &window);
        meetings.findChild<DictaphoneCard *>("card-p")->cardButton()->click();
        QCOMPARE(opened, QStringList({ "p" }));
        // Closing through the factory's callback clears the meeting list's selection in the same
        // way.
        m_closeMeeting();
        QCOMPARE(meetings.selectedId(), std::nullopt);
    }

    void deleteFlow()
    {
        upsert(*m_store, rec("keep", MeetingSource::voiceNote, at(kToday, 9)));
        upsert(*m_store, rec("gone", MeetingSource::voiceNote, at(kToday, 10)));
        QWidget window;
        auto *view = new DictaphoneListView(MeetingSource::voiceNote, false, deps(m_store.get()), &window);
        window.show();

        // The trash button only asks: it records the pending id and opens an alert, without
        // deleting anything yet.
        view->findChild<DictaphoneCard *>("card-keep")->trashButton()->click();
        QCOMPARE(view->pendingDeleteId(), std::optional<QString>("keep"));
        QVERIFY(view->deleteAlert());
        QCOMPARE(view->deleteAlert()->text(),
            QStringLiteral("Будут удалены аудио, транскрипт и протокол. Действие необратимо."));
        view->deleteAlert()->findChild<QPushButton *>("cancelDelete")->click();
        QCOMPARE(view->pendingDeleteId(), std::nullopt);
        // Gives any delete that was started anyway time to run before checking that cancel kept
        // the record and sent nothing to the server.
        QTest::qWait(50);
        QVERIFY(m_store->record("keep"));
        QVERIFY(m_serverDeletes.isEmpty());

        view->askDelete("gone");
        // Confirming closes the alert at once; the local record, its metadata file and the server
        // copy then go in the background, which the checks below poll for.
        view->deleteAlert()->findChild<QPushButton *>("confirmDelete")->click();
        QCOMPARE(view->pendingDeleteId(), std::nullopt); // the alert closes at once
        QVERIFY(!view->deleteAlert());
        QTRY_VERIFY(!m_store->record("gone"));
        QTRY_COMPARE(m_serverDeletes, QStringList({ "gone" }));
        QVERIFY(!QFile::exists(m_store->metadataPath("gone")));
        QTRY_VERIFY(!view->findChild<QWidget *>("card-gone"));
    }

    // Files that cannot be removed leave the record, and the backend copy
    // with its transcript stays too.
    void failedLocalDeleteKeepsServerCopy()
    {
        upsert(*m_store, rec("stuck", MeetingSource::voiceNote, at(kToday, 9)));
        // A folder in place of the record's file cannot be removed as a file.
        const QString file = m_store->metadataPath("stuck");
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file + "/inner"));
        QWidget window;
        auto *view = new DictaphoneListView(MeetingSource::voiceNote, false, deps(m_store.get()), &window);
        window.show();
        view->askDelete("stuck");
        view->confirmDelete();
        // The failure appears in a message box under the window; the record and its card stay, and
        // no server delete is sent.
        QTRY_VERIFY(window.findChild<QMessageBox *>() && window.findChild<QMessageBox *>()->isVisible());
        QCOMPARE(window.findChild<QMessageBox *>()->text(),
            QStringLiteral("Файлы записи не удалось удалить с диска. Запись осталась в списке."));
        QVERIFY(m_store->record("stuck"));
        QVERIFY(m_serverDeletes.isEmpty());
        QVERIFY(view->findChild<QWidget *>("card-stuck"));
    }

    void dateSheet_data()
    {
        QTest::addColumn<bool>("serverInitiated");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("patches");
        QTest::addColumn<QString>("storedDate");
        QTest::addColumn<bool>("closed");
        // A note already on the backend sends one patch and keeps the new day only if the patch is
        // accepted, staying open with an error when it is refused; a note not yet on the backend
        // stores the day locally with no patch and closes.
        QTest::newRow("backend accepts") << true << true << 1 << "2025-03-20" << true;
        QTest::newRow("backend refuses") << true << false << 1 << "2025-03-12" << false;
        QTest::newRow("not yet on the backend") << false << false << 0 << "2025-03-20" << true;
    }

    void dateSheet()
    {
        QFETCH(bool, serverInitiated);
        QFETCH(bool, accepted);
        QFETCH(int, patches);
        QFETCH(QString, storedDate);
        QFETCH(bool, closed);
        MeetingRecord r = rec("m1", MeetingSource::voiceNote, at(kToday, 9), "2025-03-12");
        r.serverInitiated = serverInitiated;
        upsert(*m_store, r);
        QStringList sent;
        // The patch function goes straight to the sheet; it records each call and answers after 20
        // ms, long enough for the second save to arrive while the first is in flight.
        NoteDateEditSheet sheet(r, *m_store, false, [&](QString id, QString date) {
            sent << id + " " + date;
            return answerLater(20, accepted);
        });
        int closes = 0;
        sheet.onClose = [&] { ++closes; };
        QCOMPARE(sheet.day(), QDate(2025, 3, 12));
        sheet.setDay(QDate(2025, 3, 20));
        sheet.save();
        sheet.save(); // a second press while saving sends nothing more
        // Waits first for the save to finish, then for an end state, either closed or failed.
        QTRY_VERIFY(!sheet.saving() || closes > 0);
        QTRY_COMPARE(closes > 0 || sheet.failed(), true);
        QCOMPARE(sent.size(), patches);
        if (patches)
            QCOMPARE(sent.first(), QStringLiteral("m1 2025-03-20"));
        QCOMPARE(closes == 1, closed);
        QCOMPARE(sheet.failed(), !closed);
        // A refused patch leaves the stored day at 12 March; otherwise the new day is kept.
        QCOMPARE(m_store->record("m1")->noteDate, std::optional<QString>(storedDate));
        QCOMPARE(sheet.findChild<QLabel *>("saveError")->isVisibleTo(&sheet), !closed);
    }

    // A save that ends after the user closed its sheet still stores the day,
    // and closes nothing the user opened since.
    void lateSaveClosesOnlyItsSheet()
    {
        upsert(*m_store, rec("a", MeetingSource::voiceNote, at(kToday, 9)));
        upsert(*m_store, rec("b", MeetingSource::voiceNote, at(kToday, 10)));
        QWidget window;
        auto *view = new DictaphoneListView(MeetingSource::voiceNote, false, deps(m_store.get()), &window);
        window.show();
        view->editDate(*m_store->record("a"));
        auto *sheet = view->dateDialog()->findChild<NoteDateEditSheet *>();
        sheet->setDay(QDate(2025, 3, 1));
        // deps reads this at call time, so any patch this save sends is answered only after the
        // dialog is cancelled and b's sheet is open.
        m_patchDelay = 100;
        sheet->save();
        view->dateDialog()->reject(); // Cancel while saving
        QCOMPARE(view->dateEditId(), std::nullopt);
        view->editDate(*m_store->record("b"));
        // The late save still stores a's day, yet b's sheet and dateEditId stay as they are.
        QTRY_COMPARE(m_store->record("a")->noteDate, std::optional<QString>("2025-03-01"));
        QCOMPARE(view->dateEditId(), std::optional<QString>("b"));
        QVERIFY(view->dateDialog());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        // The real date, with fixedToday false below, so the pictures match today's relative
        // titles.
        const QDate today = QDate::currentDate();
        MeetingRecord done = rec("s1", MeetingSource::voiceNote, at(today, 9, 41));
        done.title = QStringLiteral("План релиза и список дел на неделю");
        done.summary
            = MeetingSummary { QStringLiteral("Обсудили сроки релиза, бюджет и письмо заказчику. Договорились "
                                              "закончить тестирование к пятнице и отправить итог в понедельник."),
                  {}, {}, std::nullopt };
        upsert(*m_store, done);
        // The records cover a finished note with a summary, a failure with a message, a note being
        // transcribed and moved to tomorrow, one from yesterday, and a meeting with three speakers
        // being summarized.
        MeetingRecord failed = rec("s2", MeetingSource::voiceNote, at(today, 8, 5), {}, MeetingStatus::FAILED);
        failed.failureMessage = QStringLiteral("Файл записи повреждён, расшифровать его не удалось");
        upsert(*m_store, failed);
        upsert(*m_store,
            rec("s3", MeetingSource::voiceNote, at(today, 12), today.addDays(1).toString(Qt::ISODate),
                MeetingStatus::TRANSCRIBING));
        upsert(*m_store, rec("s4", MeetingSource::voiceNote, at(today.addDays(-1), 18, 20)));
        MeetingRecord meeting = rec("p1", MeetingSource::inPerson, at(today, 11), {}, MeetingStatus::SUMMARIZING);
        meeting.detectedSpeakers = 3;
        meeting.durationSeconds = 3725;
        upsert(*m_store, meeting);

        // Wraps content in a 760 by 720 widget painted with the theme's window colour at full
        // alpha, so the picture has a solid background; the wrapper owns the content.
        auto frame = [&](QWidget *content) {
            auto *w = new QWidget;
            w->setAutoFillBackground(true);
            QPalette pal = w->palette();
            QColor bg = TTheme(dark).windowBg();
            bg.setAlpha(255);
            pal.setColor(QPalette::Window, bg);
            w->setPalette(pal);
            auto *l = new QVBoxLayout(w);
            l->setContentsMargins(24, 0, 24, 0);
            content->setParent(w);
            l->addWidget(content);
            w->resize(760, 720);
            return w;
        };
        const QString suffix = dark ? "-dark" : "-light";
        {
            // Created without a parent; frame reparents it, and the unique_ptr deletes the frame
            // and the view together at the end of the block.
            auto *view = new DictaphoneListView(MeetingSource::voiceNote, dark, deps(m_store.get(), false));
            std::unique_ptr<QWidget> w(frame(view));
            shoot(*w, "notes-list" + suffix);
            // Three days ahead holds no notes, which gives the empty-day state.
            view->setSelectedDay(today.addDays(3));
            shoot(*w, "notes-empty-day" + suffix);
            // The mode button switches the calendar view for the month picture and is pressed
            // again to switch back.
            view->calendar()->clickModeButton();
            view->setSelectedDay(today);
            shoot(*w, "notes-day-month" + suffix);
            view->calendar()->clickModeButton();
            view->open(*m_store->record("s1"));
            QTRY_VERIFY(view->detailDialog()->isVisible());
            shoot(*view->detailDialog(), "notes-detail" + suffix);
            view->editDate(*m_store->record("s1"));
            QTRY_VERIFY(view->dateDialog()->isVisible());
            auto *sheet = view->dateDialog()->findChild<NoteDateEditSheet *>();
            m_patchDelay = 0;
            // The patch is refused with no delay, so the sheet reaches its failed state;
            // processEvents lets the error settle before the picture is taken.
            m_patchAnswer = false;
            sheet->save();
            QTRY_VERIFY(sheet->failed());
            QCoreApplication::processEvents();
            shoot(*view->dateDialog(), "date-sheet" + suffix);
        }
        {
            auto *view = new DictaphoneListView(MeetingSource::inPerson, dark, deps(m_store.get(), false));
            std::unique_ptr<QWidget> w(frame(view));
            shoot(*w, "inperson-list" + suffix);
        }
        {
            QTemporaryDir empty;
            // A separate empty store for the empty in-person picture.
            MeetingStore store(empty.path());
            QTRY_VERIFY(store.didLoad());
            auto *view = new DictaphoneListView(MeetingSource::inPerson, dark, deps(&store, false));
            std::unique_ptr<QWidget> w(frame(view));
            shoot(*w, "inperson-empty" + suffix);
        }
        // Restores the default answer; init also sets it before each test.
        m_patchAnswer = true;
    }

private:
    // start and deleteOnServer only record their calls. today is pinned to kToday unless
    // fixedToday is false. patchNoteDate answers from m_patchDelay and m_patchAnswer as they stand
    // at each call.
    DictaphoneListView::Dependencies deps(MeetingStore *store, bool fixedToday = true)
    {
        DictaphoneListView::Dependencies d;
        d.store = store;
        d.start = [this](MeetingSource kind, std::optional<QString> onDate) {
            m_starts << meetingSourceRaw(kind) + " " + onDate.value_or("none");
        };
        // Not coroutines themselves: a lambda's captures die with the sheet
        // or list that holds it, before the answer comes.
        d.deleteOnServer = [this](QString id) {
            m_serverDeletes << id;
            return nothing();
        };
        if (fixedToday)
            d.today = [] { return kToday; };
        d.patchNoteDate = [this](QString, QString) { return answerLater(m_patchDelay, m_patchAnswer); };
        return d;
    }

    // Runs the upsert to completion and expects it to return no error.
    static void upsert(MeetingStore &store, const MeetingRecord &r) { QVERIFY(!tasks::run(store.upsert(r)).error); }

    // Shows the widget, processes events and waits briefly so painting settles, then saves the
    // picture beside the test executable; a failed save fails the test.
    void shoot(QWidget &w, const QString &name)
    {
        w.show();
        QCoreApplication::processEvents();
        QTest::qWait(30);
        const QImage img = w.grab().toImage();
        QVERIFY(img.save(QCoreApplication::applicationDirPath() + "/dictaphone-" + name + ".png"));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Reset before m_dir in cleanup, so the store goes before its folder.
    std::unique_ptr<MeetingStore> m_store;
    // Each entry is the source's raw name and the ISO date, or "none" for no date.
    QStringList m_starts;
    QStringList m_serverDeletes;
    std::function<void()> m_closeMeeting;
    int m_patchDelay = 0;
    bool m_patchAnswer = true;
};

TALVONA_TEST_MAIN(DictaphoneListTest)
#include "DictaphoneListTest.moc"
