/*
 * Runs the scheduler through the D-Bus notifier against a fake notification server on the session
 * bus. One case plans a voice-note reminder, moves the scheduler's clock past nine, checks the
 * call the server received and routes an action signal from the server back to openRequested. The
 * other points the notifier at an unowned name and expects authorization to be refused. The whole
 * run skips without a session bus, and the first case skips when another server owns the
 * notification name.
 */
#include "FakeNotificationServer.h"
#include "Platform/System/DBusDesktopNotifier.h"
#include "Services/Reminders/NoteReminderScheduler.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

// The real D-Bus adapter against a stand-in notification server on the test
// session bus.
class NoteReminderDBusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
    }

    void deliversAndRoutesTheClick()
    {
        // The fake advertises body-markup, so the body it receives must arrive escaped.
        FakeNotificationServer server(
            { QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup") });
        if (!server.registered())
            QSKIP("another notification server owns the name");
        DesktopNotifier::install(std::make_unique<DBusDesktopNotifier>());

        QDateTime now(QDate(2025, 3, 5), QTime(8, 0));
        // now is captured by reference, so assigning it later moves the scheduler's clock; the 0
        // keeps resync from being held back.
        NoteReminderScheduler s([&] { return now; }, 0);
        s.start();
        QSignalSpy resynced(&s, &NoteReminderScheduler::resynced);
        NoteReminderCandidate note { QStringLiteral("m1"), NoteReminderCandidate::Source::voiceNote, false,
            QDate(2025, 3, 5), QStringLiteral("Планы"), QStringLiteral("<i>купить</i> & позвонить") };
        s.setRecords({ note });
        QVERIFY(resynced.wait(5000));
        // At 08:00 today's note is still before nine, so exactly one reminder waits.
        QCOMPARE(s.pending().size(), 1);

        now = QDateTime(QDate(2025, 3, 5), QTime(9, 0));
        s.checkDue();
        QTRY_COMPARE(server.calls.size(), 1);
        const FakeNotificationServer::Call call = server.calls.first();
        QCOMPARE(call.appName, QStringLiteral("Talvona"));
        QCOMPARE(call.summary, QStringLiteral("Планы"));
        QCOMPARE(call.body, QStringLiteral("&lt;i&gt;купить&lt;/i&gt; &amp; позвонить"));
        QCOMPARE(call.actions, (QStringList { QStringLiteral("default"), QStringLiteral("Открыть") }));
        QVERIFY(call.hints.contains(QStringLiteral("sound-name")));

        QSignalSpy opened(&s, &NoteReminderScheduler::openRequested);
        // The id is only known once the reply arrived.
        QTest::qWait(200);
        // Sends the default action for notification 1 as the server would after a click; a voice
        // note must route to notes.
        server.invoke(1, QStringLiteral("default"));
        QVERIFY(opened.wait(5000));
        QCOMPARE(opened.first().first().value<NoteReminderScheduler::Route>(), NoteReminderScheduler::Route::notes);
    }

    void missingServiceDegrades()
    {
        // A name nobody owns.
        DesktopNotifier::install(std::make_unique<DBusDesktopNotifier>(
            QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.NotificationsNobody")));
        NoteReminderScheduler s([] { return QDateTime(QDate(2025, 3, 5), QTime(8, 0)); }, 0);
        s.start();
        bool answered = false;
        // Starts as true so the check below proves that the callback answered false.
        bool granted = true;
        s.ensureAuthorization([&](bool g) {
            answered = true;
            granted = g;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QVERIFY(!granted);
    }
};

TALVONA_TEST_MAIN(NoteReminderDBusTest)
#include "NoteReminderDBusTest.moc"
