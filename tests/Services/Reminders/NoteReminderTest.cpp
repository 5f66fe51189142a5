/*
 * Unit-tests the note reminder scheduler with a fake desktop notifier and a clock that the test
 * sets. The static parts are checked directly: desiredReminders turns records and a time into
 * planned reminders, and routeFor maps a click's user info to a route. The scheduler cases start
 * an instance, feed it records with setRecords and wait for resynced. They then move the clock and
 * call checkDue, and read what the fake showed and which routes the clicks opened. initTestCase
 * fixes local time to one zone, and init resets the fake before each case.
 */
#include "FakeDesktopNotifier.h"
#include "Services/Reminders/NoteReminderScheduler.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using Candidate = NoteReminderCandidate;
using Source = NoteReminderCandidate::Source;
using Route = NoteReminderScheduler::Route;

namespace {

const QDate kToday(2025, 3, 5);

// Local time on kToday shifted by dayOffset days, for example at(-1, 7, 0) is 07:00 the day before
// kToday.
QDateTime at(int dayOffset, int hour, int minute, int second = 0)
{
    return QDateTime(kToday.addDays(dayOffset), QTime(hour, minute, second));
}

// Titles are always T- followed by the id, so the expected strings follow from the id.
Candidate note(const QString &id, int dayOffset, Source source = Source::voiceNote, const QString &summary = {},
    bool failedOrExpired = false)
{
    return { id, source, failedOrExpired, kToday.addDays(dayOffset), QStringLiteral("T-") + id, summary };
}

// One line per reminder: "note-id@yyyy-MM-dd HH:mm SOURCE title|body".
QString describe(const QList<NoteReminderScheduler::PlannedReminder> &reminders)
{
    QStringList out;
    for (const auto &r : reminders)
        out << QStringLiteral("%1@%2 %3 %4|%5")
                   .arg(r.identifier(), r.fireAt().toString(QStringLiteral("yyyy-MM-dd HH:mm")), r.sourceRaw, r.title,
                       r.body);
    return out.join(u'\n');
}

// The cast holds only because initTestCase installs a FakeDesktopNotifier as the shared notifier.
FakeDesktopNotifier &notifier() { return static_cast<FakeDesktopNotifier &>(DesktopNotifier::shared()); }

} // namespace

class NoteReminderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Fixing TZ and calling tzset makes the local 09:00 the scheduler uses the same on every
        // machine.
        qputenv("TZ", "Europe/Moscow");
        tzset();
        DesktopNotifier::install(std::make_unique<FakeDesktopNotifier>());
    }

    void init()
    {
        // The default fake advertises actions and body but not body-markup, so bodies are shown
        // unescaped.
        notifier().caps = QStringList { QStringLiteral("actions"), QStringLiteral("body") };
        notifier().capabilityQueries = 0;
        notifier().shown.clear();
        notifier().refuse = false;
    }

    void choosesReminders_data()
    {
        QTest::addColumn<QList<Candidate>>("records");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("wanted");
        const QString tomorrow = kToday.addDays(1).toString(Qt::ISODate);
        // At noon today a note for tomorrow is planned for 09:00 on its own day, with the
        // voice-note fallback body when it has no summary.
        QTest::newRow("voice note tomorrow, no summary")
            << QList<Candidate> { note("a", 1) } << at(0, 12, 0)
            << "note-a@" + tomorrow + " 09:00 VOICE_NOTE T-a|Голосовая заметка на сегодня";
        QTest::newRow("in-person tomorrow, empty summary")
            << QList<Candidate> { note("b", 1, Source::inPerson, "") } << at(0, 12, 0)
            << "note-b@" + tomorrow + " 09:00 IN_PERSON T-b|Очная встреча запланирована на сегодня";
        QTest::newRow("white-space summary counts as empty")
            << QList<Candidate> { note("c", 1, Source::voiceNote, " \n\t ") } << at(0, 12, 0)
            << "note-c@" + tomorrow + " 09:00 VOICE_NOTE T-c|Голосовая заметка на сегодня";
        QTest::newRow("summary trimmed") << QList<Candidate> { note("d", 1, Source::voiceNote, "\n  Итоги  \n") }
                                         << at(0, 12, 0) << "note-d@" + tomorrow + " 09:00 VOICE_NOTE T-d|Итоги";
        QTest::newRow("today before nine") << QList<Candidate> { note("e", 0) } << at(0, 8, 59, 59)
                                           << "note-e@2025-03-05 09:00 VOICE_NOTE T-e|Голосовая заметка на сегодня";
        // 09:00 exactly is already too late, so a reminder is planned only while now is strictly
        // before its fire time.
        QTest::newRow("today at nine exactly") << QList<Candidate> { note("e", 0) } << at(0, 9, 0) << "";
        QTest::newRow("yesterday") << QList<Candidate> { note("e", -1) } << at(0, 7, 0) << "";
        // Calls never get reminders, whatever their day.
        QTest::newRow("calls never") << QList<Candidate> { note("f", 1, Source::call) } << at(0, 7, 0) << "";
        QTest::newRow("failed and expired never")
            << QList<Candidate> { note("g", 1, Source::voiceNote, "", true), note("h", 2, Source::inPerson, "x", true) }
            << at(0, 7, 0) << "";
        // The later note stays first: the output follows the record order, not the fire time.
        QTest::newRow("order of the records kept")
            << QList<Candidate> { note("new", 3), note("old", 1, Source::inPerson, "Итог") } << at(0, 7, 0)
            << "note-new@2025-03-08 09:00 VOICE_NOTE T-new|Голосовая заметка на сегодня\n"
               "note-old@"
                + tomorrow + " 09:00 IN_PERSON T-old|Итог";
        // A record with a null date yields no reminder rather than one at an invalid time.
        QTest::newRow("invalid day skipped")
            << QList<Candidate> { { "i", Source::voiceNote, false, QDate(), "T", "" } } << at(0, 7, 0) << "";
    }

    void choosesReminders()
    {
        QFETCH(QList<Candidate>, records);
        QFETCH(QDateTime, now);
        QFETCH(QString, wanted);
        QCOMPARE(describe(NoteReminderScheduler::desiredReminders(records, now)), wanted);
    }

    // 140 characters as the reader counts them, never more, nothing added.
    void cutsSummaryAt140Characters_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        // Counting follows what a reader sees: 200 Cyrillic letters, one code unit each, are cut
        // to 140.
        const QString cyrillic = QString(u'ж').repeated(200);
        QTest::newRow("cyrillic") << cyrillic << cyrillic.left(140);
        QTest::newRow("exactly 140") << QString(u'a').repeated(140) << QString(u'a').repeated(140);
        const QString family = QStringLiteral("👨‍👩‍👧");
        // A family emoji joined by zero-width joiners counts as one character, so 150 of them
        // become 140 whole sequences.
        QTest::newRow("joined emoji") << family.repeated(150) << family.repeated(140);
        const QString accented = QStringLiteral("e\u0301");
        // An e followed by a combining acute counts as one, so 141 pairs keep 140 pairs.
        QTest::newRow("combining accents") << accented.repeated(141) << accented.repeated(140);
        const QString flag = QStringLiteral("🇷🇺");
        // Two regional-indicator letters make one flag, so 139 x plus one flag reaches 140 and the
        // second flag is dropped whole.
        QTest::newRow("flags") << QString("x").repeated(139) + flag + flag << QString("x").repeated(139) + flag;
    }

    void cutsSummaryAt140Characters()
    {
        QFETCH(QString, summary);
        QFETCH(QString, body);
        const auto wanted
            = NoteReminderScheduler::desiredReminders({ note("a", 1, Source::voiceNote, summary) }, at(0, 7, 0));
        QCOMPARE(wanted.size(), 1);
        QCOMPARE(wanted.first().body, body);
    }

    void routesClicks_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<Route>("route");
        // A kind of update routes to updates even though the source says in-person.
        QTest::newRow("update wins over source")
            << QVariantMap { { "kind", "update" }, { "source", "IN_PERSON" } } << Route::updates;
        QTest::newRow("in-person") << QVariantMap { { "meetingId", "m" }, { "source", "IN_PERSON" } }
                                   << Route::inPerson;
        QTest::newRow("voice note") << QVariantMap { { "source", "VOICE_NOTE" } } << Route::notes;
        QTest::newRow("neither key") << QVariantMap {} << Route::notes;
        // Values of the wrong type are ignored rather than converted, so a list or a byte array
        // falls back to notes.
        QTest::newRow("kind not a string") << QVariantMap { { "kind", QStringList { "update" } } } << Route::notes;
        QTest::newRow("source not a string")
            << QVariantMap { { "source", QVariant::fromValue(QByteArray("IN_PERSON")) } } << Route::notes;
    }

    void routesClicks()
    {
        QFETCH(QVariantMap, userInfo);
        QFETCH(Route, route);
        QCOMPARE(NoteReminderScheduler::routeFor(userInfo), route);
    }

    void resyncRebuildsTheSet()
    {
        QDateTime now = at(0, 7, 0);
        NoteReminderScheduler s([&] { return now; }, 0);
        s.start();
        QSignalSpy resynced(&s, &NoteReminderScheduler::resynced);

        // Nothing wanted: the service is not even asked.
        s.setRecords({ note("call", 1, Source::call) });
        QVERIFY(resynced.wait(1000));
        // No reminder was wanted, so the notifier's capabilities were not queried.
        QCOMPARE(notifier().capabilityQueries, 0);
        QVERIFY(s.pending().isEmpty());

        s.setRecords({ note("local-1", 1) });
        QVERIFY(resynced.wait(1000));
        // Identifiers are note- plus the record id, so the part before the @ is note-local-1.
        QCOMPARE(describe(s.pending()).section(u'@', 0, 0), QStringLiteral("note-local-1"));

        // The server's id replaces the local one; a moved note moves.
        Candidate moved = note("srv-1", 2);
        s.setRecords({ moved });
        QVERIFY(resynced.wait(1000));
        QCOMPARE(s.pending().size(), 1);
        QCOMPARE(s.pending().first().identifier(), QStringLiteral("note-srv-1"));
        QCOMPARE(s.pending().first().day, kToday.addDays(2));

        // Deleted: gone. The service was asked once in all.
        s.setRecords({});
        QVERIFY(resynced.wait(1000));
        QVERIFY(s.pending().isEmpty());
        // Capabilities are queried once and reused for every later resync.
        QCOMPARE(notifier().capabilityQueries, 1);
    }

    void withoutServiceNothingIsScheduledAndNotAskedAgain()
    {
        // With no capabilities the fake behaves as if no notification service exists.
        notifier().caps.reset();
        NoteReminderScheduler s([] { return at(0, 7, 0); }, 0);
        s.start();
        QSignalSpy resynced(&s, &NoteReminderScheduler::resynced);
        s.setRecords({ note("a", 1) });
        QVERIFY(resynced.wait(1000));
        QVERIFY(s.pending().isEmpty());
        s.setRecords({ note("a", 1), note("b", 2) });
        QVERIFY(resynced.wait(1000));
        QVERIFY(s.pending().isEmpty());
        // The missing service is remembered: the second list, with two notes, does not query
        // again.
        QCOMPARE(notifier().capabilityQueries, 1);
    }

    void debounceKeepsTheLastList()
    {
        // Records set within the 300 ms delay replace the earlier list, so only one resync runs
        // and it uses the second list.
        NoteReminderScheduler s([] { return at(0, 7, 0); }, 300);
        s.start();
        QSignalSpy resynced(&s, &NoteReminderScheduler::resynced);
        s.setRecords({ note("first", 1) });
        QTest::qWait(150);
        s.setRecords({ note("second", 1) });
        QVERIFY(resynced.wait(2000));
        // Waiting past another delay shows that no second resync follows.
        QTest::qWait(400);
        QCOMPARE(resynced.size(), 1);
        QCOMPARE(s.pending().first().meetingId, QStringLiteral("second"));
    }

    // The wall clock decides: a jump over 09:00 (a resume) shows the
    // reminder at the next check, once, with its title and escaped body.
    void firesByTheWallClock_data()
    {
        QTest::addColumn<QStringList>("caps");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("defaultAction");
        const QStringList markup { "actions", "body", "body-markup" };
        QTest::newRow("markup server") << markup << "a &lt;b&gt; &amp; c" << true;
        QTest::newRow("plain server") << QStringList { "actions", "body" } << "a <b> & c" << true;
        QTest::newRow("no actions") << QStringList { "body" } << "a <b> & c" << false;
    }

    void firesByTheWallClock()
    {
        QFETCH(QStringList, caps);
        QFETCH(QString, body);
        QFETCH(bool, defaultAction);
        notifier().caps = caps;
        QDateTime now = at(0, 7, 0);
        NoteReminderScheduler s([&] { return now; }, 0);
        s.start();
        QSignalSpy resynced(&s, &NoteReminderScheduler::resynced);
        s.setRecords({ note("a", 0, Source::inPerson, "a <b> & c") });
        QVERIFY(resynced.wait(1000));

        now = at(0, 8, 59, 59);
        // One second before nine nothing is shown.
        s.checkDue();
        QVERIFY(notifier().shown.isEmpty());

        // Jumping to 10:30 with no check at nine still shows the reminder at the next checkDue.
        now = at(0, 10, 30);
        s.checkDue();
        QCOMPARE(notifier().shown.size(), 1);
        const DesktopNotifier::Message shown = notifier().shown.first();
        QCOMPARE(shown.title, QStringLiteral("T-a"));
        QCOMPARE(shown.body, body);
        QCOMPARE(shown.defaultAction, defaultAction);
        // A second check at the same time shows nothing more.
        s.checkDue();
        QCOMPARE(notifier().shown.size(), 1);

        QSignalSpy opened(&s, &NoteReminderScheduler::openRequested);
        notifier().click(1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<Route>(), Route::inPerson);
        // Clicks with another action key or an unknown id open nothing.
        notifier().click(1, QStringLiteral("other"));
        notifier().click(99);
        QCOMPARE(opened.size(), 1);
    }

    // A change of the records just after 09:00 does not lose that morning's
    // reminder to the rebuild.
    void rebuildAfterNineStillShowsTheDueReminder()
    {
        QDateTime now = at(0, 8, 0);
        NoteReminderScheduler s([&] { return now; }, 0);
        s.start();
        QSignalSpy resynced(&s, &NoteReminderScheduler::resynced);
        s.setRecords({ note("a", 0) });
        QVERIFY(resynced.wait(1000));
        // Five seconds after nine, the rebuild itself shows a's reminder, and only tomorrow's b
        // stays pending.
        now = at(0, 9, 0, 5);
        s.setRecords({ note("a", 0), note("b", 1) });
        QVERIFY(resynced.wait(1000));
        QCOMPARE(notifier().shown.size(), 1);
        QCOMPARE(s.pending().size(), 1);
        QCOMPARE(s.pending().first().meetingId, QStringLiteral("b"));
    }

    // 09:00 is local time as it is when checked, not when scheduled.
    void followsATimeZoneChange()
    {
        NoteReminderScheduler::PlannedReminder r;
        r.day = kToday;
        qputenv("TZ", "UTC");
        tzset();
        // fireAt reads the zone on each call: 09:00 in UTC stays 09:00 UTC, while 09:00 in Tokyo
        // is 00:00 UTC.
        const QDateTime inUtc = r.fireAt().toUTC();
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        const QDateTime inTokyo = r.fireAt().toUTC();
        // Moscow is restored before comparing so that a failing check does not leave later cases
        // in another zone.
        qputenv("TZ", "Europe/Moscow");
        tzset();
        QCOMPARE(inUtc.time(), QTime(9, 0));
        QCOMPARE(inTokyo.time(), QTime(0, 0));
    }

    void updateNoticeIsShownAtOnceAndRoutesToSettings()
    {
        NoteReminderScheduler s([] { return at(0, 7, 0); }, 0);
        s.start();
        QSignalSpy opened(&s, &NoteReminderScheduler::openRequested);
        // deliver shows the notice right away instead of waiting for checkDue.
        s.deliver(QStringLiteral("update-1.2"), QStringLiteral("Обновление"), QStringLiteral("1.2"),
            { { QStringLiteral("kind"), QStringLiteral("update") } });
        QCOMPARE(notifier().shown.size(), 1);
        // The kind in its user info routes the click to updates.
        notifier().click(1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<Route>(), Route::updates);
    }
};

TALVONA_TEST_MAIN(NoteReminderTest)
#include "NoteReminderTest.moc"
