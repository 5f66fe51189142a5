/*
 * Tests the permission manager against a fake probe and a fake settings opener, both installed
 * once for the process. Before each test all three fake answers are reset to denied and the
 * recorded calls are cleared. The probe records reads as a ";"-joined string such as "mic;ax;im",
 * and the opener records "open:<pane>" entries, so call order is compared as text. The tests check
 * that a new manager reads nothing, that refresh reads all three flags in a fixed order and
 * announces each of them every time, and that a request opens settings only when denied and ends
 * with a refresh. They also check that opening a pane reads nothing, that the microphone request
 * re-reads only the microphone and publishes on the main thread, and that its task outlives the
 * manager.
 */
#include "Core/Probes/PermissionManager.h"
#include "FakePermissionProbe.h"
#include "FakeSystemSettingsOpener.h"
#include "TestSupport.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

class PermissionManagerTest : public QObject
{
    Q_OBJECT

    FakePermissionProbe *m_probe = nullptr;
    FakeSystemSettingsOpener *m_opener = nullptr;

    // Sets what the fake probe will answer next. The manager sees the new values only on its next
    // read.
    void setAll(bool mic, bool ax, bool im)
    {
        m_probe->setMicrophone(mic);
        m_probe->setAccessibility(ax);
        m_probe->setInputMonitoring(im);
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
    }

    void init()
    {
        // init runs before every test function and every data row, so no answer or call record
        // leaks between them.
        setAll(false, false, false);
        m_probe->clearCalls();
        m_opener->clearCalls();
    }

    void freshManagerChecksNothing()
    {
        setAll(true, true, true);
        // Constructed while every answer is granted, yet it reports nothing granted: construction
        // does not probe.
        PermissionManager manager;
        QCOMPARE(manager.micGranted(), false);
        QCOMPARE(manager.accessibilityGranted(), false);
        QCOMPARE(manager.inputMonitoringGranted(), false);
        QCOMPARE(m_probe->calls(), QString());
    }

    void refreshReadsEachStateAndOpensNothing_data()
    {
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("ax");
        QTest::addColumn<bool>("im");
        QTest::newRow("none") << false << false << false;
        QTest::newRow("all") << true << true << true;
        QTest::newRow("mic only") << true << false << false;
        QTest::newRow("accessibility only") << false << true << false;
        QTest::newRow("input monitoring only") << false << false << true;
    }

    void refreshReadsEachStateAndOpensNothing()
    {
        QFETCH(bool, mic);
        QFETCH(bool, ax);
        QFETCH(bool, im);
        PermissionManager manager;
        // The answers are set after construction, so only refresh() can pick them up.
        setAll(mic, ax, im);
        manager.refresh();
        QCOMPARE(manager.micGranted(), mic);
        QCOMPARE(manager.accessibilityGranted(), ax);
        QCOMPARE(manager.inputMonitoringGranted(), im);
        // Each flag is read exactly once per refresh, in the order microphone, accessibility,
        // input monitoring.
        QCOMPARE(m_probe->calls(), QStringLiteral("mic;ax;im"));
        QCOMPARE(m_opener->calls(), QString());

        // A revoked permission shows at the next refresh.
        setAll(false, false, false);
        manager.refresh();
        QCOMPARE(manager.micGranted(), false);
        QCOMPARE(manager.accessibilityGranted(), false);
        QCOMPARE(manager.inputMonitoringGranted(), false);
        QCOMPARE(m_opener->calls(), QString());
    }

    void everyRefreshAnnouncesEveryFlag()
    {
        PermissionManager manager;
        QSignalSpy mic(&manager, &PermissionManager::micGrantedChanged);
        QSignalSpy ax(&manager, &PermissionManager::accessibilityGrantedChanged);
        QSignalSpy im(&manager, &PermissionManager::inputMonitoringGrantedChanged);
        manager.refresh();
        manager.refresh();
        // Two refreshes with unchanged values still give two signals each, so signals fire on
        // every refresh, not only on a change.
        QCOMPARE(mic.count(), 2);
        QCOMPARE(ax.count(), 2);
        QCOMPARE(im.count(), 2);
    }

    void requestOpensSettingsOnlyWhenNotGranted_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("opened");
        QTest::newRow("accessibility granted") << "ax" << true << "";
        QTest::newRow("accessibility missing") << "ax" << false << "open:accessibility";
        QTest::newRow("input monitoring granted") << "im" << true << "";
        QTest::newRow("input monitoring missing") << "im" << false << "open:input-monitoring";
    }

    void requestOpensSettingsOnlyWhenNotGranted()
    {
        QFETCH(QString, which);
        QFETCH(bool, granted);
        QFETCH(QString, opened);
        PermissionManager manager;
        // Only the flag under test takes the row's value; the others are granted, so the final
        // checks isolate that one flag.
        setAll(true, which == QLatin1String("ax") ? granted : true, which == QLatin1String("im") ? granted : true);
        if (which == QLatin1String("ax"))
            manager.requestAccessibility();
        else
            manager.requestInputMonitoring();
        // When the flag is granted the expected record is empty: nothing was opened.
        QCOMPARE(m_opener->calls(), opened);
        // The request ends with a full refresh.
        QVERIFY(m_probe->calls().endsWith(QLatin1String("mic;ax;im")));
        QCOMPARE(manager.micGranted(), true);
        QCOMPARE(
            which == QLatin1String("ax") ? manager.accessibilityGranted() : manager.inputMonitoringGranted(), granted);
    }

    void openSettingsOpensOnlyItsPane_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("opened");
        QTest::newRow("microphone") << 0 << "open:microphone";
        QTest::newRow("accessibility") << 1 << "open:accessibility";
        QTest::newRow("input monitoring") << 2 << "open:input-monitoring";
    }

    void openSettingsOpensOnlyItsPane()
    {
        QFETCH(int, which);
        QFETCH(QString, opened);
        PermissionManager manager;
        QSignalSpy mic(&manager, &PermissionManager::micGrantedChanged);
        // 0, 1 and 2 select the microphone, accessibility and input monitoring panes.
        if (which == 0)
            manager.openMicSettings();
        else if (which == 1)
            manager.openAccessibilitySettings();
        else
            manager.openInputMonitoringSettings();
        QCOMPARE(m_opener->calls(), opened);
        QCOMPARE(m_probe->calls(), QString());
        // Opening a pane neither reads any state nor republishes the microphone flag.
        QCOMPARE(mic.count(), 0);
    }

    void requestMicrophonePublishesOnMainThreadAndTouchesNothingElse_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << true;
        QTest::newRow("denied") << false;
    }

    void requestMicrophonePublishesOnMainThreadAndTouchesNothingElse()
    {
        QFETCH(bool, granted);
        PermissionManager manager;
        // The first refresh loads the microphone as the opposite of the row's value and the other
        // two flags as granted.
        setAll(!granted, true, true);
        manager.refresh();
        // Were the other flags re-read, they would drop to false.
        setAll(granted, false, false);
        m_probe->clearCalls();

        QThread *writer = nullptr;
        connect(
            &manager, &PermissionManager::micGrantedChanged, this, [&writer] { writer = QThread::currentThread(); });
        // waitFor runs the event loop until the coroutine finishes.
        QCoro::waitFor(manager.requestMicrophone());

        QCOMPARE(manager.micGranted(), granted);
        // The change signal must be delivered on the application's main thread.
        QCOMPARE(writer, QCoreApplication::instance()->thread());
        // Only the microphone was probed during the request.
        QCOMPARE(m_probe->calls(), QStringLiteral("mic"));
        QCOMPARE(manager.accessibilityGranted(), true);
        QCOMPARE(manager.inputMonitoringGranted(), true);
        QCOMPARE(m_opener->calls(), QString());
    }

    void requestMicrophoneOutlivedByItsAnswer()
    {
        m_probe->setMicrophone(true);
        // Allocated on the heap so it can be deleted while its request is still pending.
        auto *manager = new PermissionManager;
        QPointer<PermissionManager> guard(manager);
        auto task = manager->requestMicrophone();
        delete manager;
        // The pending task is awaited after its manager is gone; the test passes only if this
        // completes.
        QCoro::waitFor(std::move(task));
        // QPointer becomes null on destruction, which confirms the manager was really deleted
        // before the task was awaited.
        QVERIFY(guard.isNull());
    }
};

TALVONA_TEST_MAIN(PermissionManagerTest)
#include "PermissionManagerTest.moc"
