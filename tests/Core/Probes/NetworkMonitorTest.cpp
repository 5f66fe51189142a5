/*
 * Tests the shared network monitor, fed by a fake reachability source that is installed before the
 * monitor is first used. Each update is pushed through the fake, and the test then waits for the
 * event loop to deliver it. The tests check that the monitor starts online, subscribes only once,
 * and announces only real changes. They also check that it asks the shared upload queue for one
 * drain per return from an outage, and that drains asked for while offline are not started. The
 * monitor and queue are singletons that keep their state across tests, so counts are measured as
 * differences and cleanup brings the monitor back online.
 */
#include "Core/Net/NetworkMonitor.h"
#include "FakeReachabilitySource.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "Platform/System/LinuxReachabilitySource.h"
#include "TestSupport.h"

#include <QSignalSpy>

using Reason = MeetingUploadQueue::DrainReason;
using Reachability = QNetworkInformation::Reachability;

class NetworkMonitorTest : public QObject
{
    Q_OBJECT

    FakeReachabilitySource *m_source = nullptr;

    // Both accessors return process-wide singletons, so their state carries from one test function
    // and data row to the next.
    static NetworkMonitor &monitor() { return NetworkMonitor::shared(); }
    static MeetingUploadQueue &queue() { return MeetingUploadQueue::shared(); }

    // Sends one update and waits until the monitor has handled it.
    void push(bool usable)
    {
        m_source->push(usable);
        // Updates reach the monitor through the event loop; a marker queued after
        // the update tells when it has been handled.
        bool handled = false;
        QMetaObject::invokeMethod(
            &monitor(), [&handled] { handled = true; }, Qt::QueuedConnection);
        // QTRY_VERIFY spins the event loop until the flag is set, and fails the test if its
        // default timeout runs out first.
        QTRY_VERIFY(handled);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before any test touches the monitor. The raw pointer is kept because ownership
        // moves into install().
        auto source = std::make_unique<FakeReachabilitySource>();
        m_source = source.get();
        ReachabilitySource::install(std::move(source));
    }

    // Runs first, while the monitor has not started.
    void onlineUntilToldOtherwise()
    {
        // Before start() the monitor already reports online, and the source has recorded no calls.
        QCOMPARE(monitor().isOnline(), true);
        QCOMPARE(m_source->calls(), QString());
        monitor().start();
        monitor().start();
        // Two start() calls give one recorded "start" and one subscriber, so a repeated start does
        // nothing.
        QCOMPARE(m_source->calls(), QStringLiteral("start"));
        QCOMPARE(m_source->subscriberCount(), 1);
        // Lets any queued initial update arrive. No outage happened, so the monitor stays online
        // and no drain is requested.
        QCoreApplication::processEvents();
        QCOMPARE(monitor().isOnline(), true);
        QCOMPARE(queue().drainRequests(), 0);
    }

    // "+" a usable path, "-" an unusable one. Each row starts online, which is
    // also how the monitor starts.
    void drainsOncePerReturnFromOutage_data()
    {
        QTest::addColumn<QString>("updates");
        QTest::addColumn<int>("drains");
        QTest::addColumn<bool>("online");

        QTest::newRow("usable while online") << "+" << 0 << true;
        QTest::newRow("repeated usable") << "+++" << 0 << true;
        QTest::newRow("outage and return") << "+-+" << 1 << true;
        // Trace: the first "-" goes offline, the second "-" changes nothing, and the "+" returns
        // online, giving one drain.
        QTest::newRow("two unusable then usable") << "--+" << 1 << true;
        QTest::newRow("return then usable again") << "-++" << 1 << true;
        QTest::newRow("two outages") << "-+-+" << 2 << true;
        QTest::newRow("still out") << "+-" << 0 << false;
        // Ends offline after one drain. The drain that cleanup's return causes falls outside this
        // row's measured difference.
        QTest::newRow("out, back, out") << "-+-" << 1 << false;
    }

    void drainsOncePerReturnFromOutage()
    {
        QFETCH(QString, updates);
        QFETCH(int, drains);
        QFETCH(bool, online);

        // The queue's counters accumulate across rows and cleanups, so only the increase during
        // this row is compared.
        const int requestsBefore = queue().drainRequests();
        const int startedBefore = queue().drainsStarted();
        for (const QChar c : updates) {
            push(c == QLatin1Char('+'));
            // After each update the monitor is online exactly when that update was usable.
            QCOMPARE(monitor().isOnline(), c == QLatin1Char('+'));
        }
        // Drains that happen while offline would be asked for but not started.
        QCOMPARE(queue().drainRequests() - requestsBefore, drains);
        // Every drain here follows a return online, so each request also starts.
        QCOMPARE(queue().drainsStarted() - startedBefore, drains);
        // lastReason is only meaningful when this row drained; otherwise it still holds an earlier
        // test's reason.
        if (drains > 0)
            QCOMPARE(queue().lastReason(), Reason::networkRestored);
        QCOMPARE(monitor().isOnline(), online);
    }

    // Runs after every test function and every data row.
    void cleanup()
    {
        // Back online for the next row; a return from an outage drains, which rows
        // measure as a difference.
        if (!monitor().isOnline())
            push(true);
        QCOMPARE(monitor().isOnline(), true);
    }

    void announcesOnlyChanges()
    {
        QSignalSpy spy(&monitor(), &NetworkMonitor::isOnlineChanged);
        push(true);
        push(false);
        push(false);
        push(true);
        // Starting online, true changes nothing, false emits false, the repeated false is silent,
        // and true emits true: two signals.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
    }

    void drainDoesNothingWhileOffline_data()
    {
        QTest::addColumn<Reason>("reason");
        QTest::newRow("launch") << Reason::launch;
        QTest::newRow("manual") << Reason::manual;
        QTest::newRow("network restored") << Reason::networkRestored;
    }

    void drainDoesNothingWhileOffline()
    {
        QFETCH(Reason, reason);
        push(false);
        const int started = queue().drainsStarted();
        queue().drain(reason);
        QCOMPARE(queue().drainsStarted(), started);
        push(true);
        // Taken after the return, because push(true) itself may start a networkRestored drain.
        const int afterReturn = queue().drainsStarted();
        queue().drain(reason);
        QCOMPARE(queue().drainsStarted(), afterReturn + 1);
        // The explicit drain is the latest one, so its reason is the one recorded.
        QCOMPARE(queue().lastReason(), reason);
    }

    void onlyAKnownOutageCountsAsOffline_data()
    {
        QTest::addColumn<Reachability>("reachability");
        QTest::addColumn<bool>("usable");
        QTest::newRow("disconnected") << Reachability::Disconnected << false;
        // Only Disconnected counts as unusable; an Unknown reachability keeps the app online.
        QTest::newRow("unknown") << Reachability::Unknown << true;
        QTest::newRow("local") << Reachability::Local << true;
        QTest::newRow("site") << Reachability::Site << true;
        QTest::newRow("online") << Reachability::Online << true;
    }

    void onlyAKnownOutageCountsAsOffline()
    {
        QFETCH(Reachability, reachability);
        QFETCH(bool, usable);
        QCOMPARE(LinuxReachabilitySource::isUsable(reachability), usable);
    }
};

TALVONA_TEST_MAIN(NetworkMonitorTest)
#include "NetworkMonitorTest.moc"
