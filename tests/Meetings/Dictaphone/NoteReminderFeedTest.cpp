/*
 * Tests NoteReminderFeed. candidate() turns a MeetingRecord into a NoteReminderCandidate with its
 * source, day, title, summary text and a failed-or-expired flag. follow() keeps a
 * NoteReminderScheduler in step with a MeetingStore. initTestCase installs FakeDesktopNotifier
 * before any scheduler is made.
 */
#include "Features/Meetings/Dictaphone/NoteReminderFeed.h"
#include "FakeDesktopNotifier.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Services/Reminders/NoteReminderScheduler.h"
#include "TaskRunner.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// What the reminders get of a meeting record, and that they follow the store.
class NoteReminderFeedTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { DesktopNotifier::install(std::make_unique<FakeDesktopNotifier>()); }

    void mapsRecords()
    {
        MeetingRecord call(QStringLiteral("c"), MeetingStatus::DONE, QDateTime(QDate(2025, 3, 5), QTime(23, 30)));
        // A record without a source maps to a call, and its readable noteDate becomes the day
        // instead of the start date.
        call.source.reset();
        call.noteDate = QStringLiteral("2025-03-09");
        const NoteReminderCandidate fromCall = NoteReminderFeed::candidate(call);
        QCOMPARE(fromCall.source, NoteReminderCandidate::Source::call);
        QCOMPARE(fromCall.noteDay, QDate(2025, 3, 9));
        QCOMPARE(fromCall.title, QStringLiteral("Встреча"));

        MeetingRecord note(QStringLiteral("n"), MeetingStatus::EXPIRED, QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
        note.source = MeetingSource::inPerson;
        // A noteDate that does not parse falls back to the date of the start time, 2025-03-05.
        note.noteDate = QStringLiteral("not a date");
        note.summary = MeetingSummary { QStringLiteral("Итог"), {}, {}, std::nullopt };
        const NoteReminderCandidate fromNote = NoteReminderFeed::candidate(note);
        QCOMPARE(fromNote.source, NoteReminderCandidate::Source::inPerson);
        // EXPIRED counts as failed or expired.
        QVERIFY(fromNote.failedOrExpired);
        QCOMPARE(fromNote.noteDay, QDate(2025, 3, 5));
        QCOMPARE(fromNote.summaryText, QStringLiteral("Итог"));
        QCOMPARE(fromNote.title, QStringLiteral("Очная встреча"));
    }

    void followsTheStore()
    {
        QTemporaryDir dir;
        MeetingStore store(dir.path());
        QVERIFY(!tasks::failureOf(store.waitUntilLoaded()));
        const QDateTime now = QDateTime::currentDateTime();
        // The scheduler's clock is frozen at the test's start time, so "tomorrow" below always
        // lies ahead of it.
        NoteReminderScheduler scheduler([now] { return now; }, 0);
        QSignalSpy resynced(&scheduler, &NoteReminderScheduler::resynced);
        NoteReminderFeed::follow(store, scheduler);
        // follow() brings a first resync, and the empty store gives nothing pending.
        QVERIFY(resynced.wait(2000));
        QVERIFY(scheduler.pending().isEmpty());

        MeetingRecord note(QStringLiteral("n1"), MeetingStatus::UPLOADING, now.toUTC());
        note.source = MeetingSource::voiceNote;
        // A voice note dated the next day gets one reminder, identified as "note-" plus the
        // meeting id.
        note.noteDate = MeetingRecord::noteDateString(now.addDays(1));
        QVERIFY(!tasks::failureOf(store.upsert(note)));
        QTRY_COMPARE(scheduler.pending().size(), 1);
        QCOMPARE(scheduler.pending().first().identifier(), QStringLiteral("note-n1"));
    }
};

TALVONA_TEST_MAIN(NoteReminderFeedTest)
#include "NoteReminderFeedTest.moc"
