#include "App/Startup/AppDelegate.h"
#include "Core/Audio/AudioRecorder.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/UpdateBanner.h"
#include "FakeBackend.h"
#include "FakeMicActivitySource.h"
#include "FakeRunningApps.h"
#include "FakeSecretStore.h"
#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"
#include "Features/Meetings/Library/Detail/MeetingDetailView.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Platform/System/SecretStore.h"
#include "Services/Updates/UpdateService.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TaskRunner.h"
#include "TestSupport.h"
#include "UI/Banners/CallDetectionBannerPanel.h"
#include "UI/Banners/CallDetectionBannerView.h"
#include "UI/Banners/MeetingHeartbeatBanner.h"
#include "UI/Banners/MeetingHeartbeatPanel.h"
#include "UI/Capsule/RecordingHUDController.h"
#include "UI/Capsule/RecordingHUDPanel.h"
#include "UI/Shell/AppNavigator.h"
#include "UI/Shell/MainScreen.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Tray/MenuBarController.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>

namespace {
QList<QWidget *> visibleTopLevels(const char *className)
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits(className))
            out << w;
    }
    return out;
}
} // namespace

// The start-up as a user meets it: first run, sign-in by link, windows,
// the policy that follows them, and the capsule during a dictation.
class AppDelegateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TalvonBackendURL", m_fake.baseUrl().toUtf8());
        qputenv("TalvonLandingURL", m_fake.baseUrl().toUtf8());
        // Tokens stay in this process: the shared keyring belongs to other tests.
        SecretStore::install(std::make_unique<FakeSecretStore>());
        // Nobody records and no window runs until a test says so.
        auto mic = std::make_unique<FakeMicActivitySource>();
        m_mic = mic.get();
        MicActivitySource::install(std::move(mic));
        RunningApps::install(std::make_unique<FakeRunningApps>());
        m_fake.on("GET", "/v1/auth/me",
            fake::Reply::json(200,
                R"({"user":{"id":"u1","email":"anna@example.com","isAdmin":false,)"
                R"("createdAt":"2026-01-01T00:00:00Z"},"preferences":{"transcribeLanguage":"ru",)"
                R"("cleanupEnabled":true,"devModeEnabled":false}})"));
        // A first-generation installation: the migration must clear these once.
        UserDefaults::setValue(QStringLiteral("model"), QStringLiteral("whisper-1"));
        UserDefaults::setValue(QStringLiteral("language"), QStringLiteral("ru"));
        AppSettings::shared().setHasOnboarded(true);
        m_delegate = std::make_unique<AppDelegate>();
    }

    void firstRunShowsOnboardingAndMigratesOnce()
    {
        QVERIFY(d().applicationDidFinishLaunching());
        QVERIFY(w().onboardingWindow());
        QTRY_VERIFY(w().onboardingWindow()->isVisible());
        QVERIFY(!w().mainWindow());
        QVERIFY(w().isRegularPolicy());
        QVERIFY(d().menuBar());
        QVERIFY(!UserDefaults::contains(QStringLiteral("model")));
        QVERIFY(!UserDefaults::contains(QStringLiteral("language")));
        QCOMPARE(AppSettings::shared().hasOnboarded(), false);
        QVERIFY(UserDefaults::boolValue(QStringLiteral("talvona.migratedToSaaS"), false));
        // A second launch call does nothing again.
        QVERIFY(d().applicationDidFinishLaunching());
    }

    void signInLinkNeedsTheIssuedState()
    {
        QVERIFY(!AuthStore::shared().isLoggedIn());
        d().handleUrl(QStringLiteral("talvona://auth?token=a1&refresh=r1&state=forged"));
        QSignalSpy handled(&d().urlHandler(), &UrlSchemeHandler::urlHandled);
        QVERIFY(handled.wait(5000) || handled.count() > 0);
        QVERIFY(!AuthStore::shared().isLoggedIn());

        const QString state = AuthStore::shared().issuePendingAuthState();
        d().handleUrl(QStringLiteral("talvona://auth?token=a1&refresh=r1&state=") + state);
        QTRY_VERIFY_WITH_TIMEOUT(AuthStore::shared().isLoggedIn(), 5000);
        QCOMPARE(AuthStore::shared().tokens()->accessToken, QStringLiteral("a1"));
        // The account is fetched right after, with the new token.
        QVERIFY(m_fake.waitForCount("GET", "/v1/auth/me", 1));
        QCOMPARE(m_fake.requests("GET", "/v1/auth/me").last().header("Authorization"), QStringLiteral("Bearer a1"));
        QTRY_VERIFY_WITH_TIMEOUT(AuthSession::shared().user().has_value(), 5000);
    }

    void windowsDecideThePolicy()
    {
        w().openMain(MainScreen::notes);
        w().openSettings(SettingsTab::integrations);
        QWidget *main = w().mainWindow();
        QVERIFY(main);
        QTRY_VERIFY(main->isVisible());
        QCOMPARE(main->minimumSize(), QSize(760, 560));
        // Notes then a settings page: the later call opens the sheet on its page.
        QCOMPARE(AppNavigator::shared().screen(), MainScreen::notes);
        QCOMPARE(AppNavigator::shared().settingsTab(), QStringLiteral("integrations"));
        QVERIFY(AppNavigator::shared().showSettingsSheet());

        QSignalSpy policy(&w(), &AppWindows::activationPolicyChanged);
        w().onboardingWindow()->close();
        QTRY_VERIFY(!w().onboardingWindow());
        QVERIFY(AppSettings::shared().hasOnboarded()); // closing counts as finishing
        QVERIFY(w().isRegularPolicy()); // the main window is still open
        main->close();
        QTRY_VERIFY(!w().mainWindow());
        QTRY_VERIFY(!w().isRegularPolicy());
        QCOMPARE(policy.count(), 1);

        // A closed window is not reused: the next open builds a new one.
        w().showMain();
        QVERIFY(w().mainWindow());
        QVERIFY(w().isRegularPolicy());
        w().mainWindow()->close();
        QTRY_VERIFY(!w().isRegularPolicy());
    }

    // Each entry of the tray pop-up lands on its screen or settings page.
    void trayEntriesOpenTheirPlace_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<MainScreen>("screen");
        QTest::addColumn<QString>("tab"); // empty: the sheet stays closed
        QTest::newRow("history") << "history" << MainScreen::history << "";
        QTest::newRow("meetings") << "meetings" << MainScreen::meetings << "";
        QTest::newRow("in person") << "inPerson" << MainScreen::inPerson << "";
        QTest::newRow("notes") << "notes" << MainScreen::notes << "";
        QTest::newRow("settings over notes") << "settings" << MainScreen::notes << "general";
        QTest::newRow("about over notes") << "about" << MainScreen::notes << "about";
        QTest::newRow("permissions over notes") << "permissions" << MainScreen::notes << "permissions";
    }

    void trayEntriesOpenTheirPlace()
    {
        QFETCH(QString, entry);
        QFETCH(MainScreen, screen);
        QFETCH(QString, tab);
        MenuBarController &m = *d().menuBar();
        const QMap<QString, std::function<void()>> entries = { { "history", m.onShowHistory },
            { "meetings", m.onShowMeetings }, { "inPerson", m.onShowInPerson }, { "notes", m.onShowNotes },
            { "settings", m.onShowSettings }, { "about", m.onShowAbout }, { "permissions", m.onShowPermissions } };
        AppNavigator::shared().openNotes(); // a known place to start from
        entries.value(entry)();
        QVERIFY(w().mainWindow());
        QCOMPARE(AppNavigator::shared().screen(), screen);
        QCOMPARE(AppNavigator::shared().showSettingsSheet(), !tab.isEmpty());
        if (!tab.isEmpty())
            QCOMPARE(AppNavigator::shared().settingsTab(), tab);
        w().mainWindow()->close();
        QTRY_VERIFY(!w().isRegularPolicy());
    }

    void meetingWindowsAreKeptPerMeeting()
    {
        int built = 0;
        auto make = [&built] {
            ++built;
            auto *window = new QWidget;
            window->resize(320, 200);
            return window;
        };
        w().openMeetingWindow(QStringLiteral("m1"), make);
        w().openMeetingWindow(QStringLiteral("m1"), make);
        w().openMeetingWindow(QStringLiteral("m2"), make);
        QCOMPARE(built, 2);
        QVERIFY(w().meetingWindow(QStringLiteral("m1")) != w().meetingWindow(QStringLiteral("m2")));
        QVERIFY(w().isRegularPolicy());
        w().closeMeetingWindow(QStringLiteral("m1"));
        QTRY_VERIFY(!w().meetingWindow(QStringLiteral("m1")));
        QVERIFY(w().isRegularPolicy()); // one meeting window is left
        w().closeMeetingWindow(QStringLiteral("m2"));
        QTRY_VERIFY(!w().isRegularPolicy());

        // A meeting the store does not hold: the meetings screen stands in.
        AppNavigator::shared().openHistory();
        d().openMeetingWindow(QStringLiteral("m3"), false);
        QCOMPARE(AppNavigator::shared().screen(), MainScreen::meetings);
        QVERIFY(w().mainWindow());
        w().mainWindow()->close();
        QTRY_VERIFY(!w().isRegularPolicy());

        // A stored meeting opens in its own window, showing its detail screen.
        QVERIFY(!tasks::failureOf(MeetingStore::shared().waitUntilLoaded()));
        QVERIFY(!tasks::failureOf(MeetingStore::shared().upsert(
            MeetingRecord(QStringLiteral("m4"), MeetingStatus::QUEUED, QDateTime::currentDateTimeUtc()))));
        d().openMeetingWindow(QStringLiteral("m4"), false);
        QVERIFY(w().meetingWindow(QStringLiteral("m4")));
        QVERIFY(w().meetingWindow(QStringLiteral("m4"))->findChild<MeetingDetailView *>());
        QVERIFY(w().isRegularPolicy());
        w().closeMeetingWindow(QStringLiteral("m4"));
        QTRY_VERIFY(!w().isRegularPolicy());
    }

    void updateBannerFollowsTheUpdateService()
    {
        UpdateService &updates = UpdateService::shared();
        updates.setAvailableUpdate(std::nullopt);
        UserDefaults::remove(QStringLiteral("talvona.update.skippedVersion"));
        w().showMain();
        auto *main = qobject_cast<MainWindowView *>(w().mainWindow());
        QVERIFY(main);
        auto bannerShown = [&main] { return main->updateBanner() && main->updateBanner()->isVisible(); };
        QVERIFY(!bannerShown());

        updates.setAvailableUpdate(UpdateService::AvailableUpdate { QStringLiteral("1.4.0"), QStringLiteral("140") });
        QVERIFY(bannerShown());
        QVERIFY(main->updateBanner()->titleLabel()->text().contains(QStringLiteral("1.4.0")));

        // "Stay on this version" skips it: the banner goes and stays away for it.
        QTest::mouseClick(main->updateBanner()->stayButton(), Qt::LeftButton);
        QVERIFY(!updates.updateAvailable());
        QVERIFY(!bannerShown());
        w().mainWindow()->close();
        QTRY_VERIFY(!w().mainWindow());
        w().showMain();
        main = qobject_cast<MainWindowView *>(w().mainWindow());
        QVERIFY(!bannerShown());

        // A later version is offered again; "Update" closes the main window.
        updates.setAvailableUpdate(UpdateService::AvailableUpdate { QStringLiteral("1.5.0"), QStringLiteral("150") });
        QVERIFY(bannerShown());
        QVERIFY(main->updateBanner()->titleLabel()->text().contains(QStringLiteral("1.5.0")));
        QTest::mouseClick(main->updateBanner()->updateButton(), Qt::LeftButton);
        QTRY_VERIFY(!w().mainWindow());
        QTRY_VERIFY(!w().isRegularPolicy());
        updates.setAvailableUpdate(std::nullopt);
    }

    // The monitor's question shows the card at the top right and each answer
    // (or the recording ending) takes it away; the next question builds a new one.
    void heartbeatQuestionShowsTheCard()
    {
        MeetingHeartbeatMonitor *monitor = d().heartbeatMonitor();
        QVERIFY(monitor);
        QVERIFY(!d().heartbeatPanel()); // no question at launch
        monitor->recordingStarted();
        monitor->presentPrompt();
        QTRY_VERIFY(d().heartbeatPanel() && d().heartbeatPanel()->isVisible());
        MeetingHeartbeatPanel *panel = d().heartbeatPanel();
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(!w().isRegularPolicy()); // panels leave the policy alone
        QCOMPARE(panel->width(), 356);
        const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(panel->x() + panel->width(), free.x() + free.width() - 12);
        QCOMPARE(panel->y(), free.y() + 12);
        auto *banner = qobject_cast<MeetingHeartbeatBanner *>(panel->rootView());
        QVERIFY(banner);

        // "Yes, it goes on": the card goes, the recording is still watched.
        QPointer<MeetingHeartbeatPanel> first(panel);
        QTest::mouseClick(banner->confirmButton(), Qt::LeftButton);
        QVERIFY(!monitor->prompt());
        QTRY_VERIFY(!d().heartbeatPanel());
        QVERIFY(monitor->isRecording());

        QTRY_VERIFY(!first); // the old card is dropped, not kept hidden
        monitor->presentPrompt();
        QTRY_VERIFY(d().heartbeatPanel() && d().heartbeatPanel()->isVisible());
        QCOMPARE(monitor->prompt()->checkNumber, 2);

        // "End": the card goes and the monitor stops watching.
        banner = qobject_cast<MeetingHeartbeatBanner *>(d().heartbeatPanel()->rootView());
        QTest::mouseClick(banner->endButton(), Qt::LeftButton);
        QTRY_VERIFY(!d().heartbeatPanel());
        QVERIFY(!monitor->isRecording());

        // The recording ending by itself takes the question away too.
        monitor->recordingStarted();
        monitor->presentPrompt();
        QTRY_VERIFY(d().heartbeatPanel());
        monitor->recordingStopped();
        QTRY_VERIFY(!d().heartbeatPanel());
        QVERIFY(visibleTopLevels("MeetingHeartbeatPanel").isEmpty());
    }

    // Another program's call: the banner hangs under the tray icon 2.5 s
    // later, and "Скрыть" takes it away for the rest of that call.
    void aCallIsOfferedUnderTheIcon()
    {
        QVERIFY(!d().menuBar()->bannerPanel());
        m_mic->setRecording({ QStringLiteral("ZOOM VoiceEngine") });
        QTest::qWait(1500);
        QVERIFY(!d().menuBar()->bannerPanel()); // not before the delay
        QTRY_VERIFY_WITH_TIMEOUT(d().menuBar()->bannerPanel() && d().menuBar()->bannerPanel()->isVisible(), 4000);
        auto *view = qobject_cast<CallDetectionBannerView *>(d().menuBar()->bannerPanel()->rootView());
        QVERIFY(view);
        QCOMPARE(view->titleLabel()->text(), QStringLiteral("Идёт созвон в Zoom"));
        QVERIFY(!w().isRegularPolicy()); // the banner opens no window
        QTest::mouseClick(view->dismissButton(), Qt::LeftButton);
        QVERIFY(!d().menuBar()->bannerPanel());
        m_mic->setRecording({ QStringLiteral("ZOOM VoiceEngine"), QStringLiteral("Firefox") });
        QTest::qWait(3000);
        QVERIFY(!d().menuBar()->bannerPanel());
        m_mic->setRecording({});
    }

    void capsuleShowsOnlyWhileDictating()
    {
        m_fake.on("POST", "/v1/dictate", [] {
            fake::Reply r;
            r.contentType = "text/event-stream";
            r.pieces = { { 0, "event: done\ndata: {\"text\":\"\",\"wordCount\":0}\n\n" } };
            return r;
        }());
        QVERIFY(visibleTopLevels("RecordingHUDPanel").isEmpty());
        AudioRecorder &recorder = d().pipeline().recorder();
        QSignalSpy blocks(&recorder, &AudioRecorder::levelsChanged);
        const int dictatesBefore = m_fake.count("POST", "/v1/dictate");
        d().pipeline().startRecording();
        QTRY_COMPARE_WITH_TIMEOUT(visibleTopLevels("RecordingHUDPanel").size(), 1, 5000);
        QWidget *panel = visibleTopLevels("RecordingHUDPanel").first();
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        // The capsule stands for a recording that really runs: the
        // microphone delivers blocks of 1024 frames while it shows.
        const auto kind = d().pipeline().state().kind;
        QVERIFY(kind == PipelineCoordinator::State::Kind::Recording
            || kind == PipelineCoordinator::State::Kind::StreamingRecording);
        QVERIFY(recorder.isRecording());
        QVERIFY(recorder.startedAt().has_value());
        // Longer than the shortest dictation the pipeline sends.
        QTRY_VERIFY_WITH_TIMEOUT(
            blocks.count() >= 8 && recorder.startedAt()->msecsTo(QDateTime::currentDateTime()) >= 700, 5000);
        QVERIFY(!visibleTopLevels("RecordingHUDPanel").isEmpty());
        d().pipeline().stopAndProcess();
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRecording(), 5000);
        QVERIFY2(recorder.lastDuration() >= 0.6, qPrintable(QString::number(recorder.lastDuration())));
        QTRY_COMPARE_WITH_TIMEOUT(d().pipeline().state().kind, PipelineCoordinator::State::Kind::Idle, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevels("RecordingHUDPanel").isEmpty(), 5000);
        // What was captured went to the backend.
        QCOMPARE(m_fake.count("POST", "/v1/dictate"), dictatesBefore + 1);
        QVERIFY(!m_fake.requests("POST", "/v1/dictate").last().parts.isEmpty());
        QVERIFY(m_fake.requests("POST", "/v1/dictate").last().parts.first().content.size() > 0);
    }

private:
    fake::FakeBackend m_fake;
    FakeMicActivitySource *m_mic = nullptr;
    AppDelegate &d() { return *m_delegate; }
    AppWindows &w() { return m_delegate->windows(); }
    std::unique_ptr<AppDelegate> m_delegate;
};

TALVONA_TEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
