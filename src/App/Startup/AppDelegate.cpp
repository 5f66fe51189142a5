#include "App/Startup/AppDelegate.h"

#include "Core/Audio/AudioRecorder.h"
#include "Core/Integrations/AsanaClient.h"
#include "Core/Integrations/GoogleDriveClient.h"
#include "Core/Integrations/SlackClient.h"
#include "Core/Lifecycle/DismissModalUI.h"
#include "Core/Net/NetworkMonitor.h"
#include "Core/Probes/ScreenRecordingPermission.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "Core/Session/HardwareID.h"
#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "Platform/System/SystemAppearance.h"
#include "Services/Calls/CallDetectionService.h"
#include "Services/Calls/MicActivityMonitor.h"
#include "Services/Reminders/NoteReminderScheduler.h"
#include "Storage/History/HistoryStore.h"
#include "Storage/Settings/AppPaths.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "UI/Capsule/RecordingHUDController.h"
#include "UI/History/HistoryView.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Shell/AppNavigator.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Tray/MenuBarController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {

AppDelegate *g_instance = nullptr;

RecordingHUDState hudState(const PipelineCoordinator::State &state)
{
    using Kind = PipelineCoordinator::State::Kind;
    switch (state.kind) {
    case Kind::Idle:
        return RecordingHUDState::idle();
    case Kind::Recording:
    case Kind::StreamingRecording:
        return RecordingHUDState::recording(state.elapsed);
    case Kind::Transcribing:
        return RecordingHUDState::transcribing();
    case Kind::Cleaning:
    case Kind::StreamingCleanup:
        return RecordingHUDState::cleaning();
    case Kind::Error:
        return RecordingHUDState::error(state.message);
    }
    return RecordingHUDState::idle();
}

// Runs `body` on a later turn of the event loop while `guard` still exists:
// callbacks from the platform never change state in the middle of delivery.
template <typename F> void later(QObject *guard, F body) { QTimer::singleShot(0, guard, std::move(body)); }

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
    , m_hotkey(QString())
    , m_dictaphoneHotkey(QStringLiteral("dictaphone"))
    , m_inPersonHotkey(QStringLiteral("inPerson"))
    , m_navigator(AppNavigator::shared())
    , m_urlHandler(urlServices(this))
{
    g_instance = this;
}

AppDelegate::~AppDelegate()
{
    delete m_mainWindow;
    delete m_onboardingWindow;
    if (g_instance == this)
        g_instance = nullptr;
}

AppDelegate *AppDelegate::instance() { return g_instance; }

UrlSchemeHandler::Services AppDelegate::urlServices(AppDelegate *self)
{
    UrlSchemeHandler::Services s;
    s.consumeAuthState = [](const QString &state) { return AuthStore::shared().consumePendingAuthState(state); };
    s.consumeAsanaState = [](const QString &state) { return AuthStore::shared().consumeAsanaPendingState(state); };
    s.consumeSlackState = [](const QString &state) { return AuthStore::shared().consumeSlackPendingState(state); };
    s.consumeGoogleDriveState
        = [](const QString &state) { return AuthStore::shared().consumeGoogleDrivePendingState(state); };
    s.saveTokens = [](const QString &access, const QString &refresh) { AuthStore::shared().save(access, refresh); };
    s.refreshAccount = []() -> QCoro::Task<void> { co_await AuthSession::shared().refreshMe(); };
    s.finalizeAsana = [](const QString &link) { return AsanaClient::shared().finalize(link); };
    s.finalizeSlack = [](const QString &link) { return SlackClient::shared().finalize(link); };
    s.finalizeGoogleDrive = [](const QString &link) { return GoogleDriveClient::shared().finalize(link); };
    QPointer<AppDelegate> weak(self);
    s.openSettingsPage = [weak](const QString &tab) {
        if (weak)
            weak->openMain(tab);
    };
    return s;
}

bool AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return true;
    m_launched = true;

    // 1. Only the tray until a window opens.
    setRegular(false);

    // 2. Every request carries the device hash; without it nothing can work.
    if (HardwareID::hwHash().isEmpty()) {
        QMessageBox alert(QMessageBox::Critical, QStringLiteral("Talvona"),
            QStringLiteral("Не удалось прочитать идентификатор устройства"), QMessageBox::Ok);
        alert.setInformativeText(
            QStringLiteral("Перезапустите Talvona. Если ошибка повторяется, переустановите приложение."));
        if (!qEnvironmentVariableIsSet("TALVONA_NO_MODAL_ALERTS"))
            alert.exec();
        qCritical("[Talvona] AppDelegate: device identifier unreadable, quitting");
        return false;
    }

    // 3.
    runLegacyV1Migration();

    // 4-5. Links arrive through the single-instance channel (main.cpp); the
    // foreground signal stands for "became active".
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            handleAppBecameActive();
    });
    setModalDismisser([this] {
        m_navigator.closeSettings();
        if (m_mainWindow)
            m_mainWindow->close();
    });

    // 6.
    m_permissions.refresh();
    if (m_permissions.micGranted())
        m_pipeline.recorder().prewarm();

    // 7.
    m_menuBar = std::make_unique<MenuBarController>(m_pipeline, m_hotkey, m_permissions);
    fillMenuBarCallbacks();

    // 8-9.
    QPointer<AppDelegate> weak(this);
    m_gate.onStart = [weak] {
        if (weak)
            weak->m_pipeline.startRecording();
    };
    m_gate.onStop = [weak] {
        if (weak)
            weak->m_pipeline.stopAndProcess();
    };
    m_hotkey.onPress = [this] { later(this, [this] { m_gate.press(); }); };
    m_hotkey.onRelease = [this] { later(this, [this] { m_gate.release(); }); };
    m_hotkey.start();

    // 10.
    m_dictaphoneHotkey.onPress = [this] { later(this, [] { DictaphoneCoordinator::shared().toggleVoiceNote(); }); };
    m_dictaphoneHotkey.start();
    m_inPersonHotkey.onPress = [this] { later(this, [] { DictaphoneCoordinator::shared().toggleInPerson(); }); };
    m_inPersonHotkey.start();

    // 11.
    NoteReminderScheduler::shared().start();

    // 12. The capsule follows the pipeline; it exists only while shown.
    m_hud = std::make_unique<RecordingHUDController>(&m_pipeline.recorder(), &AppSettings::shared());
    connect(&m_pipeline, &PipelineCoordinator::stateChanged, this,
        [this](const PipelineCoordinator::State &state) { applyCapsuleRule(state); });
    applyCapsuleRule(m_pipeline.state());

    // 13. Granting key access later starts the hotkeys without a restart.
    connect(&m_permissions, &PermissionManager::inputMonitoringGrantedChanged, this, [this](bool granted) {
        // Every refresh announces the flag; only a change counts.
        if (m_lastInputMonitoring == granted)
            return;
        m_lastInputMonitoring = granted;
        if (granted) {
            later(this, [this] {
                m_hotkey.start();
                m_dictaphoneHotkey.start();
                m_inPersonHotkey.start();
            });
        }
    });

    // 14.
    m_hotkeyRetryTimer.setInterval(3000);
    connect(&m_hotkeyRetryTimer, &QTimer::timeout, this, [this] {
        m_hotkey.ensureEnabled();
        m_dictaphoneHotkey.ensureEnabled();
        m_inPersonHotkey.ensureEnabled();
    });
    m_hotkeyRetryTimer.start();

    // 15.
    if (!AppSettings::shared().hasOnboarded() || !AuthStore::shared().isLoggedIn())
        showOnboarding(false);

    // 16.
    MeetingCoordinator::shared().resumeBackgroundPollingIfNeeded();
    NetworkMonitor::shared().start();
    MeetingUploadQueue::shared().drain(MeetingUploadQueue::DrainReason::launch);

    // 17. A call recording that waited for a restart after a permission grant.
    if (AppSettings::shared().pendingMeetingStart()) {
        AppSettings::shared().setPendingMeetingStart(false);
        if (ScreenRecordingPermission::isGranted() && AuthStore::shared().isLoggedIn()) {
            [](AppDelegate *self) -> QCoro::Task<void> {
                co_await AuthSession::shared().refreshMe();
                self->openMain(std::nullopt, false, true);
                MeetingCoordinator::shared().begin();
            }(this);
        }
    }

    // 18-19.
    wireCallDetection();
    wireHeartbeat();

    // Signed in already: bring the account up to date in the background.
    if (AuthStore::shared().isLoggedIn())
        AuthSession::shared().refreshMe();
    qInfo("[Talvona] AppDelegate: launched");
    return true;
}

void AppDelegate::fillMenuBarCallbacks()
{
    QPointer<AppDelegate> weak(this);
    auto main = [weak](std::optional<QString> tab, bool history, bool meetings, bool inPerson, bool notes) {
        return [=] {
            if (weak)
                weak->openMain(tab, history, meetings, inPerson, notes);
        };
    };
    MenuBarController &m = *m_menuBar;
    m.onShowSettings = main(QStringLiteral("general"), false, false, false, false);
    m.onShowHistory = main(std::nullopt, true, false, false, false);
    m.onShowMeetings = main(std::nullopt, false, true, false, false);
    m.onShowInPerson = main(std::nullopt, false, false, true, false);
    m.onShowNotes = main(std::nullopt, false, false, false, true);
    m.onShowAbout = main(QStringLiteral("about"), false, false, false, false);
    m.onShowOnboarding = [weak] {
        if (weak)
            weak->showOnboarding(true);
    };
    m.onShowPermissions = main(QStringLiteral("permissions"), false, false, false, false);
    m.onTestRecord = [weak] {
        if (weak)
            weak->startTestRecording();
    };
    m.onQuit = [] { QCoreApplication::quit(); };
}

void AppDelegate::wireCallDetection()
{
    m_micMonitor = std::make_unique<MicActivityMonitor>();
    m_callDetection = std::make_unique<CallDetectionService>(*m_micMonitor, m_pipeline);
    QPointer<AppDelegate> weak(this);
    m_callDetection->onShowBanner = [weak](const QString &appName, CallDetectionService::Confidence confidence) {
        if (!weak || !weak->m_menuBar)
            return;
        weak->m_menuBar->showCallBanner(
            appName, confidence == CallDetectionService::Confidence::high,
            !AppSettings::shared().callDetectionPersistent(),
            [weak] {
                if (weak)
                    weak->openMain(std::nullopt, false, true);
                MeetingCoordinator::shared().begin();
            },
            [weak] {
                if (weak && weak->m_callDetection)
                    weak->m_callDetection->dismiss();
            },
            [weak, appName] {
                AppSettings::shared().muteCallDetection(appName);
                if (weak && weak->m_callDetection)
                    weak->m_callDetection->dismiss();
            });
    };
    m_callDetection->onHideBanner = [weak] {
        if (weak && weak->m_menuBar)
            weak->m_menuBar->hideCallBanner();
    };
}

void AppDelegate::wireHeartbeat()
{
    m_heartbeat = std::make_unique<MeetingHeartbeatMonitor>();
    auto follow = [this](const MeetingCoordinator::Phase &phase) {
        if (phase.kind == MeetingCoordinator::Phase::Kind::recording)
            m_heartbeat->recordingStarted();
        else
            m_heartbeat->recordingStopped();
    };
    connect(&MeetingCoordinator::shared(), &MeetingCoordinator::phaseChanged, this, follow);
    follow(MeetingCoordinator::shared().phase());
}

void AppDelegate::runLegacyV1Migration()
{
    const QString flag = QStringLiteral("talvona.migratedToSaaS");
    if (UserDefaults::boolValue(flag, false))
        return;
    // The first generation kept its own key here; it is deleted unread.
    QFile::remove(AppPaths::dataFile(QStringLiteral("openai-key")));
    AppSettings::shared().setHasOnboarded(false);
    for (const char *key :
        { "language", "useGPTCleanup", "model", "temperature", "cleanupPrompt", "developerMode", "promptVersion" })
        UserDefaults::remove(QString::fromLatin1(key));
    UserDefaults::setValue(flag, true);
}

void AppDelegate::handleAppBecameActive()
{
    m_permissions.refresh();
    m_hotkey.ensureEnabled();
    m_dictaphoneHotkey.ensureEnabled();
    m_inPersonHotkey.ensureEnabled();
    if (m_permissions.micGranted())
        m_pipeline.recorder().prewarm();
    if (AuthStore::shared().isLoggedIn())
        AuthSession::shared().refreshMe();
}

void AppDelegate::handleUrl(const QString &url) { m_urlHandler.handleUrl(url); }

void AppDelegate::handleActivationRequest()
{
    // With a tray the second start has nothing to show; without one the tray
    // cannot be reached, so the main window stands in for it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        openMain();
}

void AppDelegate::startTestRecording()
{
    m_pipeline.startRecording();
    QPointer<AppDelegate> weak(this);
    QTimer::singleShot(3000, this, [weak] {
        if (weak)
            weak->m_pipeline.stopAndProcess();
    });
}

void AppDelegate::openMain(
    const std::optional<QString> &tab, bool toHistory, bool toMeetings, bool toInPerson, bool toNotes)
{
    if (toNotes)
        m_navigator.openNotes();
    else if (toInPerson)
        m_navigator.openInPerson();
    else if (toMeetings)
        m_navigator.openMeetings();
    else if (toHistory)
        m_navigator.openHistory();
    else if (tab)
        m_navigator.openSettings(*tab);

    if (m_mainWindow) {
        bringForward(m_mainWindow);
        return;
    }
    MainWindowView::Environment env;
    env.nav = &m_navigator;
    env.perms = &m_permissions;
    env.store = &HistoryStore::shared();
    env.account.isLoggedIn = [] { return AuthStore::shared().isLoggedIn(); };
    env.account.hasUser = [] { return AuthSession::shared().user().has_value(); };
    env.account.refreshMe = [] { AuthSession::shared().refreshMe(); };
    auto *window = new MainWindowView(env);
    window->setWindowTitle(QStringLiteral("Talvona"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setMinimumSize(760, 560);
    window->resize(980, 680);
    m_mainWindow = window;
    watchWindow(window);
    bringForward(window);
}

void AppDelegate::showOnboarding(bool forceRestart)
{
    if (forceRestart) {
        AppSettings::shared().setHasOnboarded(false);
        if (QWidget *old = m_onboardingWindow) {
            m_onboardingWindow = nullptr;
            old->removeEventFilter(this);
            old->close();
        }
    }
    if (m_onboardingWindow) {
        bringForward(m_onboardingWindow);
        return;
    }
    QPointer<AppDelegate> weak(this);
    auto *window = new OnboardingView(SystemAppearance::shared().isDark(), [weak] {
        AppSettings::shared().setHasOnboarded(true);
        if (weak && weak->m_onboardingWindow)
            weak->m_onboardingWindow->close();
    });
    window->setWindowTitle(QStringLiteral("Talvona"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(680, 580);
    m_onboardingWindow = window;
    watchWindow(window);
    bringForward(window);
}

void AppDelegate::dismissModalUIThen(std::function<void()> action) { ::dismissModalUIThen(std::move(action)); }

void AppDelegate::bringForward(QWidget *window)
{
    setRegular(true);
    if (!window->isVisible()) {
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window->size());
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        window->show();
    }
    window->raise();
    window->activateWindow();
}

void AppDelegate::watchWindow(QWidget *window) { window->installEventFilter(this); }

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        const bool isMain = watched == m_mainWindow.data();
        const bool isOnboarding = watched == m_onboardingWindow.data();
        // The bookkeeping runs just after the window has gone: a closing
        // window still counts as open for code in the same turn.
        later(this, [this, watched, isMain, isOnboarding] { windowWillClose(watched, isMain, isOnboarding); });
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::windowWillClose(const QObject *window, bool isMain, bool isOnboarding)
{
    // Only forget the window that closed, not one opened since.
    if (isMain && (m_mainWindow.isNull() || m_mainWindow.data() == window))
        m_mainWindow = nullptr;
    if (isOnboarding) {
        if (m_onboardingWindow.isNull() || m_onboardingWindow.data() == window)
            m_onboardingWindow = nullptr;
        // Closing onboarding in any way counts as finishing it.
        AppSettings::shared().setHasOnboarded(true);
    }
    if (m_onboardingWindow.isNull() && m_mainWindow.isNull())
        setRegular(false);
}

void AppDelegate::setRegular(bool regular)
{
    if (m_regular == regular)
        return;
    m_regular = regular;
    Q_EMIT activationPolicyChanged(regular);
}

void AppDelegate::applyCapsuleRule(const PipelineCoordinator::State &state)
{
    if (m_hud)
        m_hud->apply(hudState(state));
}
