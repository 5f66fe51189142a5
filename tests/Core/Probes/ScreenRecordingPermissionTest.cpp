/*
 * Tests the screen-recording permission monitor singleton, the static permission helpers, the
 * deferred modal-dismissal helper and the relaunch path. A fake probe, settings opener and process
 * launcher are installed once for the process. The probe records quick checks as "sc-pre" and real
 * probes as "sc-probe", and it can hold probes at a gate. Before each test the gate is reopened,
 * screen capture reset to denied, the calls cleared, launches set to succeed and the dismisser
 * emptied. The monitor counts a failed recheck only when it was triggered by activation after the
 * user opened settings. More than one such failure means a relaunch is needed, and a success or a
 * reset zeroes the count. Test order matters because the first test creates the monitor.
 */
#include "Core/Probes/ScreenRecordingPermission.h"
#include "Core/Lifecycle/DismissModalUI.h"
#include "Core/Probes/ScreenRecordingPermissionMonitor.h"
#include "FakePermissionProbe.h"
#include "FakeProcessLauncher.h"
#include "FakeSystemSettingsOpener.h"
#include "TestSupport.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

class ScreenRecordingPermissionTest : public QObject
{
    Q_OBJECT

    FakePermissionProbe *m_probe = nullptr;
    FakeSystemSettingsOpener *m_opener = nullptr;
    FakeProcessLauncher *m_launcher = nullptr;

    // Returns the process-wide monitor, so its count and flags carry over unless a test calls
    // reset().
    static ScreenRecordingPermissionMonitor &monitor() { return ScreenRecordingPermissionMonitor::shared(); }

    // Sets the probe's answer, then runs one recheck to completion; triggeredByActivation decides
    // whether a failure may count.
    void recheck(bool granted, bool triggeredByActivation)
    {
        m_probe->setScreenCapture(granted);
        QCoro::waitFor(monitor().recheck(triggeredByActivation));
    }

private Q_SLOTS:
    void initTestCase()
    {
        auto probe = std::make_unique<FakePermissionProbe>();
        m_probe = probe.get();
        PermissionProbe::install(std::move(probe));
        auto opener = std::make_unique<FakeSystemSettingsOpener>();
        m_opener = opener.get();
        SystemSettingsOpener::install(std::move(opener));
        auto launcher = std::make_unique<FakeProcessLauncher>();
        m_launcher = launcher.get();
        ProcessLauncher::install(std::move(launcher));
    }

    void init()
    {
        // A gate left closed would hold every later probe.
        m_probe->openGate();
        m_probe->setScreenCapture(false);
        m_probe->clearCalls();
        m_opener->clearCalls();
        m_launcher->clearCalls();
        m_launcher->setStartSucceeds(true);
        // An empty dismisser so that leftover callbacks from earlier tests are not run.
        setModalDismisser({});
    }

    // Runs first: the monitor is created here.
    void monitorStartsFromTheQuickCheck()
    {
        m_probe->setScreenCapture(true);
        QCOMPARE(monitor().isGranted(), true);
        // First access constructs the monitor, which takes its state from the quick check alone,
        // not from a real probe.
        QCOMPARE(m_probe->calls(), QStringLiteral("sc-pre"));
        QCOMPARE(monitor().failedRecheckCount(), 0);
        QCOMPARE(monitor().didOpenSettings(), false);
        QCOMPARE(monitor().needsRelaunch(), false);
    }

    // Steps: "open" the user was sent to the settings; "fail"/"ok" a re-check the
    // sheet asked for; "fail-act"/"ok-act" one triggered by activation; "reset".
    void failedRechecksCountOnlyAfterSettingsAndActivation_data()
    {
        QTest::addColumn<bool>("grantedBefore");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("opened");

        QTest::newRow("first failure after settings") << false << "open fail-act" << 1 << false << true;
        // Trace: after "open", each activation failure adds one, so the count is 2 and
        // needsRelaunch becomes true.
        QTest::newRow("second failure after settings") << false << "open fail-act fail-act" << 2 << false << true;
        QTest::newRow("third failure keeps counting")
            << false << "open fail-act fail-act fail-act" << 3 << false << true;
        QTest::newRow("activation without settings") << false << "fail-act fail-act" << 0 << false << false;
        // Rechecks the settings sheet asks for never count, even after settings were opened.
        QTest::newRow("sheet re-checks never count") << false << "open fail fail fail" << 0 << false << true;
        QTest::newRow("mixed: only activation counts") << false << "open fail fail-act fail" << 1 << false << true;
        QTest::newRow("success by sheet zeroes") << false << "open fail-act fail-act ok" << 0 << true << true;
        QTest::newRow("success by activation zeroes") << false << "open fail-act fail-act ok-act" << 0 << true << true;
        QTest::newRow("success without settings") << false << "ok" << 0 << true << false;
        // The count goes 1, then the success zeroes it, then 1 again; didOpenSettings stays true
        // through the success.
        QTest::newRow("counting resumes after success") << false << "open fail-act ok fail-act" << 1 << false << true;
        // Reset clears both the count and the opened-settings flag, but does not touch the granted
        // state.
        QTest::newRow("reset forgets count and trip") << false << "open fail-act fail-act reset" << 0 << false << false;
        QTest::newRow("no count after reset") << false << "open fail-act reset fail-act" << 0 << false << false;
        QTest::newRow("reset keeps granted") << false << "ok open reset" << 0 << true << false;
        // Starting granted, the sheet's failed recheck clears it, and reset does not restore it.
        QTest::newRow("reset keeps not granted") << true << "fail reset" << 0 << false << false;
    }

    void failedRechecksCountOnlyAfterSettingsAndActivation()
    {
        QFETCH(bool, grantedBefore);
        QFETCH(QString, steps);
        QFETCH(int, count);
        QFETCH(bool, granted);
        QFETCH(bool, opened);

        monitor().reset();
        // A recheck that is not from activation sets the starting granted state without counting.
        recheck(grantedBefore, false);
        QCOMPARE(monitor().isGranted(), grantedBefore);
        // Clears the opener so that only opens made by the steps are compared.
        m_opener->clearCalls();

        for (const QString &step : steps.split(QLatin1Char(' '))) {
            if (step == QLatin1String("open"))
                monitor().userClickedOpenSettings();
            else if (step == QLatin1String("reset"))
                monitor().reset();
            else
                recheck(step.startsWith(QLatin1String("ok")), step.endsWith(QLatin1String("-act")));
        }
        QCOMPARE(monitor().failedRecheckCount(), count);
        QCOMPARE(monitor().needsRelaunch(), count > 1);
        QCOMPARE(monitor().isGranted(), granted);
        QCOMPARE(monitor().didOpenSettings(), opened);
        // No row has more than one "open", so at most one open call is expected.
        QCOMPARE(m_opener->calls(),
            steps.contains(QLatin1String("open")) ? QStringLiteral("open:screen-capture") : QString());
    }

    void becomingActiveRechecks()
    {
        monitor().reset();
        monitor().userClickedOpenSettings();
        m_probe->clearCalls();
        // The monitor reacts to the application's state signal, which needs a QGuiApplication
        // instance.
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        QVERIFY(app);

        // The check may finish before the signal returns (a quick probe thread), so
        // wait on the state rather than on a later emission.
        Q_EMIT app->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE_WITH_TIMEOUT(monitor().failedRecheckCount(), 1, 10000);
        QCOMPARE(monitor().needsRelaunch(), false);
        // Waits until the check ends before the next emission, because a recheck started during
        // another returns at once and counts nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!monitor().isChecking(), 10000);
        Q_EMIT app->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE_WITH_TIMEOUT(monitor().failedRecheckCount(), 2, 10000);
        QCOMPARE(monitor().needsRelaunch(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!monitor().isChecking(), 10000);

        // Leaving the active state checks nothing.
        Q_EMIT app->applicationStateChanged(Qt::ApplicationInactive);
        QCoreApplication::processEvents();
        // Only the two activations probed; becoming inactive added no probe.
        QCOMPARE(m_probe->count(QStringLiteral("sc-probe")), 2);
        QCOMPARE(monitor().isChecking(), false);
    }

    void secondRecheckWhileOneRunsReturnsAtOnce()
    {
        monitor().reset();
        monitor().userClickedOpenSettings();
        m_probe->clearCalls();
        m_probe->setScreenCapture(false);
        // Closing the gate holds the first probe so that the second call overlaps it.
        m_probe->closeGate();

        auto first = monitor().recheck(true);
        // Waits until the first recheck has reached the probe.
        QTRY_COMPARE(m_probe->count(QStringLiteral("sc-probe")), 1);
        QVERIFY(monitor().isChecking());
        auto second = monitor().recheck(true);
        // The overlapping call is already finished while the first is still held at the gate.
        QVERIFY(second.isReady());
        QVERIFY(!first.isReady());

        m_probe->openGate();
        QCoro::waitFor(first);
        QCOMPARE(m_probe->count(QStringLiteral("sc-probe")), 1);
        // The second call neither probed nor counted.
        QCOMPARE(monitor().failedRecheckCount(), 1);

        // Once the check is over, the next one runs.
        recheck(false, true);
        QCOMPARE(m_probe->count(QStringLiteral("sc-probe")), 2);
        QCOMPARE(monitor().failedRecheckCount(), 2);
    }

    void probeRealAnswersOffTheMainThread()
    {
        m_probe->setScreenCapture(true);
        // probeReal uses the real probe ("sc-probe"), not the quick check, each time it is called.
        QCOMPARE(QCoro::waitFor(ScreenRecordingPermission::probeReal()), true);
        m_probe->setScreenCapture(false);
        QCOMPARE(QCoro::waitFor(ScreenRecordingPermission::probeReal()), false);
        QCOMPARE(m_probe->calls(), QStringLiteral("sc-probe;sc-probe"));
    }

    void requestOpensSettingsOnlyWhenNotGranted_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("opened");
        QTest::newRow("granted") << true << "";
        QTest::newRow("not granted") << false << "open:screen-capture";
    }

    void requestOpensSettingsOnlyWhenNotGranted()
    {
        QFETCH(bool, granted);
        QFETCH(QString, opened);
        m_probe->setScreenCapture(granted);
        QCOMPARE(ScreenRecordingPermission::isGranted(), granted);
        // Both the direct and the cached check return the fake's current answer here.
        QCOMPARE(ScreenRecordingPermission::isGrantedCached(), granted);
        ScreenRecordingPermission::request();
        // An empty expectation means request() opened nothing because permission was already
        // granted.
        QCOMPARE(m_opener->calls(), opened);
    }

    void dismissClosesWindowsAndRunsTheActionLater()
    {
        QStringList events;
        // The dismisser records its place among events, so the order of dismiss and action can be
        // checked.
        setModalDismisser([&events] { events << QStringLiteral("dismiss"); });
        QThread *ranOn = nullptr;
        QElapsedTimer clock;
        qint64 ranAfterMs = -1;
        clock.start();
        dismissModalUIThen([&] {
            events << QStringLiteral("action");
            ranOn = QThread::currentThread();
            ranAfterMs = clock.elapsed();
        });
        // Dismissal runs synchronously inside the call, while the action is deferred.
        QCOMPARE(events, QStringList { QStringLiteral("dismiss") });
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, 10000);
        QCOMPARE(events, (QStringList { QStringLiteral("dismiss"), QStringLiteral("action") }));
        QCOMPARE(ranOn, QCoreApplication::instance()->thread());
        // The action must not run before the delay; the 5 ms allowance covers timer coarseness.
        QVERIFY2(ranAfterMs >= kDismissModalUIDelayMs - 5, qPrintable(QString::number(ranAfterMs)));
        // Once only.
        QTest::qWait(kDismissModalUIDelayMs);
        QCOMPARE(events.size(), 2);
    }

    void relaunchStartsOurselvesWithoutAShellThenQuits_data()
    {
        QTest::addColumn<bool>("startSucceeds");
        QTest::newRow("started") << true;
        QTest::newRow("could not start") << false;
    }

    void relaunchStartsOurselvesWithoutAShellThenQuits()
    {
        QFETCH(bool, startSucceeds);
        m_launcher->setStartSucceeds(startSucceeds);
        int dismissed = 0;
        setModalDismisser([&dismissed] { ++dismissed; });
        // The launcher records the program and its argument joined by "|", showing the executable
        // is started directly with "--relaunch".
        const QString start
            = QStringLiteral("start:") + QCoreApplication::applicationFilePath() + QStringLiteral("|--relaunch");

        ScreenRecordingPermission::relaunchApp();
        QCOMPARE(m_launcher->calls(), start);
        // Relaunch dismisses modal windows once before quitting.
        QCOMPARE(dismissed, 1);
        // "quit" is recorded even in the row where the start fails.
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher->calls(), start + QStringLiteral(";quit"), 10000);
    }
};

TALVONA_TEST_MAIN(ScreenRecordingPermissionTest)
#include "ScreenRecordingPermissionTest.moc"
