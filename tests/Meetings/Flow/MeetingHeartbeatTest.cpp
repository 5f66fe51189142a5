#include "DrivenClock.h"
#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

// The heartbeat on a driven clock: when it asks, how long the answer may
// take, and what an unanswered question does.
class MeetingHeartbeatTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<DrivenClock> m_clock;
    std::unique_ptr<MeetingHeartbeatMonitor> m_monitor;
    int m_stops = 0;

    void setTimings(const QVariant &interval, const QVariant &grace)
    {
        UserDefaults::setValue(QStringLiteral("meetingHeartbeatIntervalSec"), interval);
        UserDefaults::setValue(QStringLiteral("meetingHeartbeatGraceSec"), grace);
    }

    // Seconds on the driven clock.
    void advance(double seconds) { m_clock->advance(qint64(seconds * 1000)); }

private Q_SLOTS:
    void init()
    {
        AppSettings::shared().setMeetingHeartbeatEnabled(true);
        setTimings(60, 10);
        m_clock = std::make_unique<DrivenClock>();
        m_stops = 0;
        m_monitor = std::make_unique<MeetingHeartbeatMonitor>(
            MeetingHeartbeatMonitor::Options { m_clock.get(), [this] { ++m_stops; } });
    }

    void cleanup() { m_monitor.reset(); }

    // Questions come one interval after the start and after each answer,
    // numbered per recording, with the grace time as their deadline.
    void asksAtIntervalsAndCounts()
    {
        m_monitor->recordingStarted();
        advance(59.9);
        QVERIFY(!m_monitor->prompt());
        advance(0.1);
        QVERIFY(m_monitor->prompt());
        QCOMPARE(m_monitor->prompt()->checkNumber, 1);
        QCOMPARE(m_monitor->prompt()->duration, 10.0);
        QCOMPARE(m_monitor->prompt()->deadline, m_clock->now().addSecs(10));

        // The answer comes late in the grace time: the next question is a
        // full interval after it, not after the question.
        advance(9);
        m_monitor->confirmStillGoing();
        QVERIFY(!m_monitor->prompt());
        advance(59);
        QVERIFY(!m_monitor->prompt());
        advance(1);
        QCOMPARE(m_monitor->prompt()->checkNumber, 2);
        m_monitor->confirmStillGoing();
        advance(60);
        QCOMPARE(m_monitor->prompt()->checkNumber, 3);
        QCOMPARE(m_stops, 0);

        // A new recording counts from 1 again.
        m_monitor->recordingStopped();
        QVERIFY(!m_monitor->prompt());
        m_monitor->recordingStarted();
        advance(60);
        QCOMPARE(m_monitor->prompt()->checkNumber, 1);
    }

    // Without an answer the recording is stopped and uploaded once, the
    // question goes, and nothing more is asked.
    void unansweredStopsOnce()
    {
        QSignalSpy changed(m_monitor.get(), &MeetingHeartbeatMonitor::promptChanged);
        m_monitor->recordingStarted();
        advance(60);
        QCOMPARE(changed.size(), 1);
        advance(9.9);
        QCOMPARE(m_stops, 0);
        advance(0.1);
        QCOMPARE(m_stops, 1);
        QVERIFY(!m_monitor->prompt());
        QVERIFY(!m_monitor->isRecording());
        QCOMPARE(changed.size(), 2);
        advance(3 * 3600);
        QCOMPARE(m_stops, 1);
        QCOMPARE(m_clock->pending(), 0);
    }

    // The user's own answers; and a stop from elsewhere disarms both timers.
    void answersAndOutsideStop()
    {
        m_monitor->recordingStarted();
        advance(60);
        m_monitor->endNow();
        QCOMPARE(m_stops, 1);
        QVERIFY(!m_monitor->prompt());
        m_monitor->endNow();
        QCOMPARE(m_stops, 1);

        m_monitor->recordingStarted();
        advance(60);
        m_monitor->recordingStopped();
        advance(3600);
        QCOMPARE(m_stops, 1);
        QCOMPARE(m_clock->pending(), 0);

        // An answer with no question does nothing and schedules nothing.
        m_monitor->confirmStillGoing();
        QCOMPARE(m_clock->pending(), 0);
    }

    void disabledOrRepeatedStart()
    {
        AppSettings::shared().setMeetingHeartbeatEnabled(false);
        m_monitor->recordingStarted();
        advance(3 * 3600);
        QVERIFY(!m_monitor->prompt());
        m_monitor->endNow();
        QCOMPARE(m_stops, 0);

        // A second start neither restarts the wait nor adds a timer.
        AppSettings::shared().setMeetingHeartbeatEnabled(true);
        m_monitor->recordingStarted();
        advance(30);
        m_monitor->recordingStarted();
        QCOMPARE(m_clock->pending(), 1);
        advance(30);
        QVERIFY(m_monitor->prompt());
    }

    void timingFallbacks_data()
    {
        QTest::addColumn<QVariant>("interval");
        QTest::addColumn<QVariant>("grace");
        QTest::addColumn<double>("askAfter");
        QTest::addColumn<double>("graceSeconds");
        QTest::newRow("zero") << QVariant(0) << QVariant(0) << 3600.0 << 180.0;
        QTest::newRow("negative") << QVariant(-5) << QVariant(-1.5) << 3600.0 << 180.0;
        QTest::newRow("unreadable") << QVariant("soon") << QVariant("") << 3600.0 << 180.0;
        QTest::newRow("fractions") << QVariant(0.5) << QVariant(0.25) << 0.5 << 0.25;
        // Beyond what a QTimer can hold: still waits, never fires at once.
        QTest::newRow("huge") << QVariant(1e9) << QVariant(1e9) << 1e9 << 1e9;
    }

    void timingFallbacks()
    {
        QFETCH(QVariant, interval);
        QFETCH(QVariant, grace);
        QFETCH(double, askAfter);
        QFETCH(double, graceSeconds);
        setTimings(interval, grace);
        m_monitor->recordingStarted();
        advance(askAfter * 0.99);
        QVERIFY(!m_monitor->prompt());
        advance(askAfter * 0.01 + 0.001);
        QVERIFY(m_monitor->prompt());
        QCOMPARE(m_monitor->prompt()->duration, graceSeconds);
        advance(graceSeconds * 0.99);
        QCOMPARE(m_stops, 0);
        advance(graceSeconds * 0.01 + 0.001);
        QCOMPARE(m_stops, 1);
    }

    // The real timers, briefly: the system clock's one-shot calls fire and
    // are cancelled by dropping their handle.
    void systemClockTimers()
    {
        int fired = 0;
        auto kept = MeetingClock::system().schedule(std::chrono::milliseconds(20), [&] { ++fired; });
        auto dropped = MeetingClock::system().schedule(std::chrono::milliseconds(20), [&] { fired += 100; });
        dropped.reset();
        QTRY_COMPARE(fired, 1);
        QTest::qWait(50);
        QCOMPARE(fired, 1);
    }
};

TALVONA_TEST_MAIN(MeetingHeartbeatTest)
#include "MeetingHeartbeatTest.moc"
