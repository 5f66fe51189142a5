#include "App/Startup/AppDelegate.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "FakeBackend.h"
#include "FakeSecretStore.h"
#include "Platform/System/SecretStore.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"
#include "UI/Capsule/RecordingHUDController.h"
#include "UI/Capsule/RecordingHUDPanel.h"
#include "UI/Shell/AppNavigator.h"
#include "UI/Shell/MainScreen.h"
#include "UI/Tray/MenuBarController.h"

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
        QVERIFY(d().onboardingWindow());
        QTRY_VERIFY(d().onboardingWindow()->isVisible());
        QVERIFY(!d().mainWindow());
        QVERIFY(d().isRegularPolicy());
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
        d().openMain(std::nullopt, false, false, false, true);
        d().openMain(QStringLiteral("integrations"));
        QWidget *main = d().mainWindow();
        QVERIFY(main);
        QTRY_VERIFY(main->isVisible());
        QCOMPARE(main->minimumSize(), QSize(760, 560));
        // Notes then a settings page: the later call opens the sheet on its page.
        QCOMPARE(AppNavigator::shared().screen(), MainScreen::notes);
        QCOMPARE(AppNavigator::shared().settingsTab(), QStringLiteral("integrations"));
        QVERIFY(AppNavigator::shared().showSettingsSheet());

        QSignalSpy policy(m_delegate.get(), &AppDelegate::activationPolicyChanged);
        d().onboardingWindow()->close();
        QTRY_VERIFY(!d().onboardingWindow());
        QVERIFY(AppSettings::shared().hasOnboarded()); // closing counts as finishing
        QVERIFY(d().isRegularPolicy()); // the main window is still open
        main->close();
        QTRY_VERIFY(!d().mainWindow());
        QTRY_VERIFY(!d().isRegularPolicy());
        QCOMPARE(policy.count(), 1);

        // A closed window is not reused: the next open builds a new one.
        d().openMain();
        QVERIFY(d().mainWindow());
        QVERIFY(d().isRegularPolicy());
        d().mainWindow()->close();
        QTRY_VERIFY(!d().isRegularPolicy());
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
        d().pipeline().startRecording();
        QTRY_COMPARE_WITH_TIMEOUT(visibleTopLevels("RecordingHUDPanel").size(), 1, 5000);
        QWidget *panel = visibleTopLevels("RecordingHUDPanel").first();
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(panel->windowFlags() & Qt::WindowDoesNotAcceptFocus);
        QTest::qWait(700);
        d().pipeline().stopAndProcess();
        QTRY_COMPARE_WITH_TIMEOUT(d().pipeline().state().kind, PipelineCoordinator::State::Kind::Idle, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleTopLevels("RecordingHUDPanel").isEmpty(), 5000);
    }

private:
    fake::FakeBackend m_fake;
    AppDelegate &d() { return *m_delegate; }
    std::unique_ptr<AppDelegate> m_delegate;
};

TALVONA_TEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
