/*
 * Wires the running application together at launch and routes its later events. The constructor
 * creates one hotkey monitor per role and builds the link-callback services.
 * applicationDidFinishLaunching then connects, in a fixed order, the microphone prewarm, tray
 * menu, hotkeys, reminders, updates, recording capsule, call detection, heartbeat prompt and
 * meeting flows. It stops early and returns false when the device hash is empty. Many callbacks
 * hold a QPointer to the delegate or its windows and do nothing once that object is gone. Platform
 * callbacks are moved to a later event-loop turn through later(), so state never changes in the
 * middle of a delivery.
 */
#include "App/Startup/AppDelegate.h"

#include "Core/Audio/AudioRecorder.h"
#include "Core/Integrations/AsanaClient.h"
#include "Core/Integrations/GoogleDriveClient.h"
#include "Core/Integrations/ProfilesClient.h"
#include "Core/Integrations/SlackClient.h"
#include "Core/Lifecycle/DismissModalUI.h"
#include "Core/Net/NetworkMonitor.h"
#include "Core/Probes/ScreenRecordingPermission.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "Core/Session/HardwareID.h"
#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Capture/MeetingStartup.h"
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"
#include "Features/Meetings/Dictaphone/DictaphoneHost.h"
#include "Features/Meetings/Dictaphone/NoteReminderFeed.h"
#include "Features/Meetings/Dictaphone/Screens/DictaphoneListView.h"
#include "Features/Meetings/Library/Detail/MeetingDetailView.h"
#include "Features/Meetings/Library/MeetingLibraryEnv.h"
#include "Features/Meetings/Prompts/MeetingConsentView.h"
#include "Features/Meetings/Prompts/MeetingSheetDialog.h"
#include "Features/Meetings/Prompts/MeetingSheetHost.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "Platform/System/DesktopNotifier.h"
#include "Platform/System/SystemAppearance.h"
#include "Services/Calls/CallDetectionService.h"
#include "Services/Calls/MicActivityMonitor.h"
#include "Services/Reminders/NoteReminderScheduler.h"
#include "Services/Updates/UpdateService.h"
#include "Storage/Settings/AppPaths.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "UI/Banners/MeetingHeartbeatBanner.h"
#include "UI/Banners/MeetingHeartbeatPanel.h"
#include "UI/Capsule/RecordingHUDController.h"
#include "UI/Shell/AppNavigator.h"
#include "UI/Tray/MenuBarController.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace {

// Set by the constructor to the newest delegate. The destructor clears it only while it still
// points at that delegate, so instance() returns null before any delegate exists and after this
// one is destroyed.
AppDelegate *g_instance = nullptr;

// Collapses the pipeline's kinds into the capsule's fewer states. Both recording kinds show the
// elapsed time, both cleaning kinds share one cleaning state, and an error carries its message
// through.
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
    // Reached only when kind holds a value outside the listed enumerators; the capsule then falls
    // back to idle.
    return RecordingHUDState::idle();
}

// Once the store has loaded: interrupted recordings become stored meetings,
// then the upload queue's launch pass runs.
void startMeetings(QObject *owner)
{
    // The startup object is parented to owner. The deleteLater connection below frees it once it
    // emits finished, so no caller keeps a handle to it.
    auto *startup = new MeetingStartup(MeetingStore::shared(), MeetingUploadQueue::shared(), owner);
    MeetingStartup::Hooks hooks;
    hooks.destinationProfileId = ProfilesClient::effectiveProfileIdProvider();
    // Each meeting the startup pass hands to this hook gets status polling through the shared
    // meeting coordinator.
    hooks.startStatusPolling = [](const QString &meetingId) { MeetingCoordinator::shared().startPolling(meetingId); };
    startup->setHooks(std::move(hooks));
    QObject::connect(startup, &MeetingStartup::finished, startup, &QObject::deleteLater);
    startup->start();
}

// Runs `body` on a later turn of the event loop while `guard` still exists:
// callbacks from the platform never change state in the middle of delivery.
template <typename F> void later(QObject *guard, F body) { QTimer::singleShot(0, guard, std::move(body)); }

} // namespace

// The dictation hotkey comes first: the tray shows its state.
const std::array<AppDelegate::HotkeyRole, 3> AppDelegate::kHotkeyRoles = { {
    { "", [](AppDelegate &d) { d.m_gate.press(); }, [](AppDelegate &d) { d.m_gate.release(); } },
    { "dictaphone", [](AppDelegate &) { DictaphoneCoordinator::shared().toggleVoiceNote(); }, nullptr },
    { "inPerson", [](AppDelegate &) { DictaphoneCoordinator::shared().toggleInPerson(); }, nullptr },
} };

// The member initializers are evaluated during construction, including urlServices(this). Its
// lambdas only store a QPointer to this and dereference it when a link arrives, after construction
// is over.
AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
    , m_navigator(AppNavigator::shared())
    , m_windows(m_navigator, m_permissions)
    , m_urlHandler(urlServices(this))
{
    // One monitor per entry of kHotkeyRoles, at the same index. Slot i of m_hotkeys therefore
    // always pairs with role i. The role's prefix names the monitor, and the dictation role's
    // prefix is empty.
    for (std::size_t i = 0; i < kHotkeyRoles.size(); ++i)
        m_hotkeys[i] = std::make_unique<HotkeyMonitor>(QString::fromLatin1(kHotkeyRoles[i].prefix));
    g_instance = this;
}

// The panel is held by a raw pointer, so the delegate frees it itself. applyHeartbeatPrompt nulls
// the pointer when it schedules a deletion, so this delete is then a no-op on null.
AppDelegate::~AppDelegate()
{
    delete m_heartbeatPanel;
    // Only the delegate that is currently registered unregisters itself, so a newer delegate keeps
    // its entry.
    if (g_instance == this)
        g_instance = nullptr;
}

AppDelegate *AppDelegate::instance() { return g_instance; }

// State checks and token saving go to AuthStore's shared instance, and the finalizers go to the
// integration clients. Only openSettingsPage touches the delegate, through a QPointer, so a link
// handled after the delegate is destroyed opens nothing.
UrlSchemeHandler::Services AppDelegate::urlServices(AppDelegate *self)
{
    UrlSchemeHandler::Services s;
    s.consumeAuthState = [](const QString &state) { return AuthStore::shared().consumePendingAuthState(state); };
    s.consumeAsanaState = [](const QString &state) { return AuthStore::shared().consumeAsanaPendingState(state); };
    s.consumeSlackState = [](const QString &state) { return AuthStore::shared().consumeSlackPendingState(state); };
    s.consumeGoogleDriveState
        = [](const QString &state) { return AuthStore::shared().consumeGoogleDrivePendingState(state); };
    s.saveTokens = [](const QString &access, const QString &refresh) { AuthStore::shared().save(access, refresh); };
    // Wraps refreshMe in a coroutine so the link handler can await the account refresh before it
    // emits its completion.
    s.refreshAccount = []() -> QCoro::Task<void> { co_await AuthSession::shared().refreshMe(); };
    s.finalizeAsana = [](const QString &link) { return AsanaClient::shared().finalize(link); };
    s.finalizeSlack = [](const QString &link) { return SlackClient::shared().finalize(link); };
    s.finalizeGoogleDrive = [](const QString &link) { return GoogleDriveClient::shared().finalize(link); };
    QPointer<AppDelegate> weak(self);
    s.openSettingsPage = [weak](SettingsTab tab) {
        if (weak)
            weak->m_windows.openSettings(tab);
    };
    return s;
}

// Idempotent: a second call returns true without wiring anything again. It returns false only when
// the device hash is empty, and in that case every step after 2 is skipped.
bool AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return true;
    m_launched = true;

    // 1. Only the tray until a window opens.
    m_windows.setAccessory();

    // 2. Every request carries the device hash; without it nothing can work.
    if (HardwareID::hwHash().isEmpty()) {
        QMessageBox alert(QMessageBox::Critical, QStringLiteral("Talvona"),
            QStringLiteral("Не удалось прочитать идентификатор устройства"), QMessageBox::Ok);
        alert.setInformativeText(
            QStringLiteral("Перезапустите Talvona. Если ошибка повторяется, переустановите приложение."));
        // With this variable set the dialog is never shown, but the error is still logged and
        // launch still fails.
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
        // Only becoming active triggers the refresh; going inactive, hidden or suspended does
        // nothing.
        if (state == Qt::ApplicationActive)
            handleAppBecameActive();
    });
    // Settings are closed before the main window. This lets the navigator drop its sheet before
    // its host window goes.
    setModalDismisser([this] {
        m_navigator.closeSettings();
        m_windows.closeMain();
    });

    // 6.
    m_permissions.refresh();
    // Seeding the flag before the handler below is connected prevents a double prewarm. For
    // example, granted at launch prewarms here, and the next refresh announcing true computes
    // became = true && !true = false.
    m_lastMicGranted = m_permissions.micGranted();
    if (m_lastMicGranted)
        m_pipeline.recorder().prewarm();
    // A microphone granted later (a device plugged in, the sound server back)
    // is made ready then, so the next press does not wait for it.
    connect(&m_permissions, &PermissionManager::micGrantedChanged, this, [this](bool granted) {
        // Every refresh announces the flag; only a change to granted counts.
        const bool became = granted && !m_lastMicGranted;
        // The flag is stored on every announcement, so a revoke followed by a grant (true, false,
        // true) prewarms again on the second true.
        m_lastMicGranted = granted;
        if (became)
            m_pipeline.recorder().prewarm();
    });

    // 7.
    m_menuBar = std::make_unique<MenuBarController>(m_pipeline, dictationHotkey(), m_permissions);
    // Must follow the creation of m_menuBar, since fillMenuBarCallbacks dereferences it.
    fillMenuBarCallbacks();

    // 8-10.
    QPointer<AppDelegate> weak(this);
    // The gate turns the dictation key's press and release into a start and a stop. Both lambdas
    // check the QPointer, so a stray gate call after destruction does nothing.
    m_gate.onStart = [weak] {
        if (weak)
            weak->m_pipeline.startRecording();
    };
    m_gate.onStop = [weak] {
        if (weak)
            weak->m_pipeline.stopAndProcess();
    };
    for (std::size_t i = 0; i < kHotkeyRoles.size(); ++i) {
        const HotkeyRole &role = kHotkeyRoles[i];
        HotkeyMonitor &monitor = *m_hotkeys[i];
        // The role's function pointer is copied into the lambda. It runs on a later turn guarded
        // by this, so a press delivered after the delegate is gone is dropped.
        monitor.onPress = [this, press = role.press] { later(this, [this, press] { press(*this); }); };
        // Only the dictation role has a release. The dictaphone and in-person roles toggle on
        // press alone, so holding their key does nothing further.
        if (role.release)
            monitor.onRelease = [this, release = role.release] { later(this, [this, release] { release(*this); }); };
        monitor.start();
    }

    // 11.
    NoteReminderScheduler::shared().start();
    NoteReminderFeed::follow(MeetingStore::shared(), NoteReminderScheduler::shared());
    connect(&NoteReminderScheduler::shared(), &NoteReminderScheduler::openRequested, this,
        [this](NoteReminderScheduler::Route route) {
            // Each scheduler route maps to one destination: the updates settings page, or the
            // in-person or notes screen of the main window.
            switch (route) {
            case NoteReminderScheduler::Route::updates:
                m_windows.openSettings(SettingsTab::updates);
                break;
            case NoteReminderScheduler::Route::inPerson:
                m_windows.openMain(MainScreen::inPerson);
                break;
            case NoteReminderScheduler::Route::notes:
                m_windows.openMain(MainScreen::notes);
                break;
            }
        });

    // The release check runs on its schedule; its announcement opens the updates page.
    UpdateService &updates = UpdateService::shared();
    connect(
        &updates, &UpdateService::openUpdatesRequested, this, [this] { m_windows.openSettings(SettingsTab::updates); });
    // A failed install surfaces its message as a desktop notification; the empty callback ignores
    // the result the notifier reports.
    connect(&updates, &UpdateService::installFailed, this, [](const QString &message) {
        DesktopNotifier::Message note;
        note.title = QStringLiteral("Обновление");
        note.body = message;
        DesktopNotifier::shared().notify(note, [](std::optional<uint>) {});
    });
    updates.start();

    // 12. The capsule follows the pipeline; it exists only while shown.
    m_hud = std::make_unique<RecordingHUDController>(&m_pipeline.recorder(), &AppSettings::shared());
    connect(&m_pipeline, &PipelineCoordinator::stateChanged, this,
        [this](const PipelineCoordinator::State &state) { applyCapsuleRule(state); });
    // Applied once at once so the capsule matches the pipeline's current state before any change
    // is announced.
    applyCapsuleRule(m_pipeline.state());

    // 13. Granting key access later starts the hotkeys without a restart.
    connect(&m_permissions, &PermissionManager::inputMonitoringGrantedChanged, this, [this](bool granted) {
        // Every refresh announces the flag; only a change counts.
        if (m_lastInputMonitoring == granted)
            return;
        // Stored before acting, so repeated announcements of the same value start the hotkeys at
        // most once per change to granted.
        m_lastInputMonitoring = granted;
        if (granted)
            later(this, [this] { startHotkeys(); });
    });

    // 14.
    m_hotkeyRetryTimer.setInterval(3000);
    // Every 3000 ms each monitor is asked to re-enable itself. This covers monitors that were
    // switched off without any permission signal.
    connect(&m_hotkeyRetryTimer, &QTimer::timeout, this, &AppDelegate::ensureHotkeysEnabled);
    m_hotkeyRetryTimer.start();

    // 15.
    if (!AppSettings::shared().hasOnboarded() || !AuthStore::shared().isLoggedIn())
        m_windows.showOnboarding(false);

    // 16.
    MeetingCoordinator::shared().resumeBackgroundPollingIfNeeded();
    NetworkMonitor::shared().start();
    startMeetings(this);

    // 17. A call recording that waited for a restart after a permission grant.
    if (AppSettings::shared().pendingMeetingStart()) {
        // The flag is cleared before the checks, so a pending start is tried at most once. If the
        // permission or sign-in is missing, the request is lost rather than retried at the next
        // launch.
        AppSettings::shared().setPendingMeetingStart(false);
        if (ScreenRecordingPermission::isGranted() && AuthStore::shared().isLoggedIn()) {
            // An immediately invoked coroutine whose task is not kept. It awaits the account
            // refresh and only then opens the meetings screen and starts the call flow, so the
            // flow begins with current account data.
            [](AppDelegate *self) -> QCoro::Task<void> {
                co_await AuthSession::shared().refreshMe();
                self->m_windows.openMain(MainScreen::meetings);
                MeetingCoordinator::shared().begin();
            }(this);
        }
    }

    // 18-19.
    wireCallDetection();
    // Runs after call detection is wired and before the meeting flows; each of the three calls
    // connects to the shared MeetingCoordinator on its own.
    wireHeartbeat();
    wireMeetingFlows();

    // Signed in already: bring the account up to date in the background.
    if (AuthStore::shared().isLoggedIn())
        AuthSession::shared().refreshMe();
    qInfo("[Talvona] AppDelegate: launched");
    return true;
}

// Called on a later turn when key access becomes granted; it starts every monitor, not only those
// that failed.
void AppDelegate::startHotkeys()
{
    for (const auto &monitor : m_hotkeys)
        monitor->start();
}

// Runs from the retry timer and on each activation.
void AppDelegate::ensureHotkeysEnabled()
{
    for (const auto &monitor : m_hotkeys)
        monitor->ensureEnabled();
}

// The two factories turn a screen or a settings page into a tray action. Each action holds a
// QPointer to m_windows, so a menu click after the windows object is gone does nothing.
void AppDelegate::fillMenuBarCallbacks()
{
    QPointer<AppWindows> windows(&m_windows);
    auto screen = [windows](MainScreen screen) {
        return [windows, screen] {
            if (windows)
                windows->openMain(screen);
        };
    };
    auto page = [windows](SettingsTab tab) {
        return [windows, tab] {
            if (windows)
                windows->openSettings(tab);
        };
    };
    MenuBarController &m = *m_menuBar;
    m.onShowSettings = page(SettingsTab::general);
    m.onShowHistory = screen(MainScreen::history);
    m.onShowMeetings = screen(MainScreen::meetings);
    m.onShowInPerson = screen(MainScreen::inPerson);
    m.onShowNotes = screen(MainScreen::notes);
    m.onShowAbout = page(SettingsTab::about);
    m.onShowOnboarding = [windows] {
        if (windows)
            windows->showOnboarding(true);
    };
    m.onShowPermissions = page(SettingsTab::permissions);
    QPointer<AppDelegate> weak(this);
    m.onTestRecord = [weak] {
        if (weak)
            weak->startTestRecording();
    };
    // Quitting ends the event loop directly, with no check on recordings in progress.
    m.onQuit = [] { QCoreApplication::quit(); };
}

void AppDelegate::wireCallDetection()
{
    m_micMonitor = std::make_unique<MicActivityMonitor>();
    m_callDetection = std::make_unique<CallDetectionService>(*m_micMonitor, m_pipeline);
    QPointer<AppDelegate> weak(this);
    // The banner receives whether confidence is high and the inverse of the persistent setting.
    // Its three actions record the call, dismiss the banner, or mute this app and then dismiss.
    m_callDetection->onShowBanner = [weak](const QString &appName, CallDetectionService::Confidence confidence) {
        if (!weak || !weak->m_menuBar)
            return;
        weak->m_menuBar->showCallBanner(
            appName, confidence == CallDetectionService::Confidence::high,
            !AppSettings::shared().callDetectionPersistent(),
            [weak] {
                if (weak)
                    weak->m_windows.openMain(MainScreen::meetings);
                // Runs even when the delegate is gone; only opening the meetings screen depends on
                // it.
                MeetingCoordinator::shared().begin();
            },
            [weak] {
                if (weak && weak->m_callDetection)
                    weak->m_callDetection->dismiss();
            },
            [weak, appName] {
                // The mute is saved before the weak check, so it takes effect even if the delegate
                // is already destroyed.
                AppSettings::shared().muteCallDetection(appName);
                if (weak && weak->m_callDetection)
                    weak->m_callDetection->dismiss();
            });
    };
    m_callDetection->onHideBanner = [weak] {
        if (weak && weak->m_menuBar)
            weak->m_menuBar->hideCallBanner();
    };

    // The program's own recordings besides dictation: the call flow from its
    // start to its end, the call recorder, and the dictaphone.
    m_callDetection->isAppCapturing = [] {
        using K = MeetingCoordinator::Phase::Kind;
        using R = MeetingRecorder::State::Kind;
        // The app counts as capturing when either flow is in any phase but done, failed, idle or
        // canceled, or when either recorder is preparing, recording or finalizing. For example, a
        // call phase of done with its recorder still finalizing gives true.
        const K call = MeetingCoordinator::shared().phase().kind;
        const R recorder = MeetingCoordinator::shared().recorder().state().kind;
        const auto dictaphone = DictaphoneCoordinator::shared().phase().kind;
        const R dictaphoneRecorder = DictaphoneCoordinator::shared().recorder().state().kind;
        using D = DictaphoneCoordinator::Phase::Kind;
        return (call != K::done && call != K::failed && call != K::idle && call != K::canceled)
            || recorder == R::preparing || recorder == R::recording || recorder == R::finalizing
            || (dictaphone != D::done && dictaphone != D::failed && dictaphone != D::idle && dictaphone != D::canceled)
            || dictaphoneRecorder == R::preparing || dictaphoneRecorder == R::recording
            || dictaphoneRecorder == R::finalizing;
    };
    // Only idle and canceled count as at rest; done and failed do not, even though isAppCapturing
    // treats them as finished.
    m_callDetection->isCallFlowAtRest = [] {
        using K = MeetingCoordinator::Phase::Kind;
        const K call = MeetingCoordinator::shared().phase().kind;
        return call == K::idle || call == K::canceled;
    };
    // The raw service pointer is also the connection context, so these connections drop when the
    // service is destroyed.
    CallDetectionService *detection = m_callDetection.get();
    auto recheck = [detection] { detection->ownCaptureMaybeChanged(); };
    connect(&MeetingCoordinator::shared(), &MeetingCoordinator::phaseChanged, detection, recheck);
    connect(&MeetingCoordinator::shared().recorder(), &MeetingRecorder::stateChanged, detection, recheck);
    connect(&DictaphoneCoordinator::shared(), &DictaphoneCoordinator::phaseChanged, detection, recheck);
    connect(&DictaphoneCoordinator::shared().recorder(), &MeetingRecorder::stateChanged, detection, recheck);
    // Run once now so detection starts from the current capture state rather than waiting for the
    // first change.
    detection->ownCaptureMaybeChanged();
}

void AppDelegate::wireMeetingFlows()
{
    // A card chosen on the meetings screen opens its detail there; the
    // detail can move into a window of its own.
    QPointer<AppDelegate> self(this);
    // Returns null when the record is not in the store or the delegate is gone, so the meetings
    // screen must cope with getting no detail.
    MeetingLibraryEnv::setDetailFactory(
        [self](const QString &meetingId, QWidget *parent, std::function<void()> onClose) -> QWidget * {
            const std::optional<MeetingRecord> record = MeetingStore::shared().record(meetingId);
            if (!record || !self)
                return nullptr;
            MeetingDetailView::Options options;
            options.dark = SystemAppearance::shared().isDark();
            // Parented to the caller's widget. The view's own parent argument is left null and the
            // next argument empty.
            return new MeetingDetailView(*record, options, self->detailHooks(std::move(onClose)), nullptr, {}, parent);
        });
    // In-person recordings open the same detail, its dialogue collapsed.
    DictaphoneListView::setMeetingDetail(
        [self](const MeetingRecord &record, bool dark, std::function<void()> onClose) -> QWidget * {
            if (!self)
                return nullptr;
            MeetingDetailView::Options options;
            options.dark = dark;
            options.collapseDialogByDefault = true;
            // No parent is passed here; the dictaphone list is left to take ownership of the
            // returned widget.
            return new MeetingDetailView(record, options, self->detailHooks(std::move(onClose)));
        });

    // Destination profiles: the call flow lists them in its picker, and every
    // new recording (call, dictaphone, queued upload) names the chosen one.
    ProfilesClient &profiles = ProfilesClient::shared();
    MeetingCoordinator::Profiles callProfiles;
    callProfiles.fetch = []() -> QCoro::Task<void> { co_await ProfilesClient::shared().fetch(); };
    callProfiles.list = [] {
        QList<MeetingCoordinator::DestinationProfile> list;
        for (const MeetingProfile &p : ProfilesClient::shared().profiles())
            list.append({ p.id, p.name });
        return list;
    };
    callProfiles.select = [](const QString &id) { ProfilesClient::shared().setSelectedProfileId(id); };
    callProfiles.effectiveId = ProfilesClient::effectiveProfileIdProvider();
    // Yields the chosen or default profile's name, or nullopt when there is neither.
    callProfiles.selectedOrDefaultName = [] {
        const auto chosen = ProfilesClient::shared().selectedOrDefault();
        return chosen ? std::optional<QString>(chosen->name) : std::nullopt;
    };
    MeetingCoordinator::shared().setProfiles(std::move(callProfiles));
    // The dictaphone gets the same provider as the startup pass, so both name the same effective
    // profile.
    DictaphoneCoordinator::shared().setProfileIdProvider(ProfilesClient::effectiveProfileIdProvider());

    // The call-recording sheets are modal on the main window, which opens
    // when a sheet has to be shown.
    MeetingSheetHost::Actions actions;
    QPointer<AppDelegate> weak(this);
    actions.consentAccepted = [] { MeetingCoordinator::shared().consentAccepted(); };
    actions.permissionGranted = [] { MeetingCoordinator::shared().permissionGranted(); };
    actions.confirmProfile = [](std::optional<QString> id) { MeetingCoordinator::shared().confirmProfile(id); };
    actions.dismissResult = [] { MeetingCoordinator::shared().dismissResult(); };
    actions.openMeeting = [weak](const QString &id) {
        if (weak)
            weak->openMeetingWindow(id, false);
    };
    actions.profiles = [] {
        MeetingProfileChoices choices;
        for (const MeetingProfile &p : ProfilesClient::shared().profiles())
            choices.append({ p.id, p.name, p.isDefault });
        return choices;
    };
    actions.selectedOrDefault = []() -> std::optional<MeetingProfileChoice> {
        const auto chosen = ProfilesClient::shared().selectedOrDefault();
        if (!chosen)
            return std::nullopt;
        return MeetingProfileChoice { chosen->id, chosen->name, chosen->isDefault };
    };
    // Creates the main window on the meetings screen when none exists, then returns whatever
    // mainWindow() gives after that.
    actions.window = [weak]() -> QWidget * {
        if (!weak)
            return nullptr;
        if (!weak->m_windows.mainWindow())
            weak->m_windows.openMain(MainScreen::meetings);
        return weak->m_windows.mainWindow();
    };
    m_meetingSheets = std::make_unique<MeetingSheetHost>(MeetingCoordinator::shared(), std::move(actions));
    // A change in the profile list reaches the sheets' host while the host object lives.
    connect(&profiles, &ProfilesClient::profilesChanged, m_meetingSheets.get(), &MeetingSheetHost::profilesChanged);

    // Each main window gets its dictaphone host; both hosts show again what
    // was open when the window closed.
    connect(&m_windows, &AppWindows::mainWindowCreated, this, [this](QWidget *window) {
        // The host is parented to the window and goes with it. The sheet refresh below is deferred
        // a turn so the sheet is made modal only once the window is shown.
        auto *host = new DictaphoneHost(DictaphoneCoordinator::shared(), window, window);
        host->setConsentFactory([](std::function<void()> onAccept, std::function<void()> onCancel, bool dark) {
            auto *view = new MeetingConsentView(std::move(onAccept), std::move(onCancel));
            view->setDark(dark);
            return view;
        });
        // Shown first: the sheet is modal on a visible window.
        later(this, [this] { m_meetingSheets->refresh(); });
    });
}

// Every phase other than recording reports a stop, including phases that repeat, so the monitor
// must tolerate repeated stops.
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
    // Applied once now so a recording already in progress is followed from launch.
    follow(MeetingCoordinator::shared().phase());

    // Each question as it was published is applied on a later turn, so a
    // button of the card never sees its panel go while it is being pressed.
    MeetingHeartbeatMonitor *monitor = m_heartbeat.get();
    // The prompt is copied when the signal fires. Each deferred application then shows that exact
    // value even if a newer one has been published meanwhile.
    connect(monitor, &MeetingHeartbeatMonitor::promptChanged, this, [this, monitor] {
        later(this, [this, monitor, prompt = monitor->prompt()] { applyHeartbeatPrompt(prompt, *monitor); });
    });
    // Applied immediately once, so a prompt already pending at launch is shown without waiting for
    // a signal.
    applyHeartbeatPrompt(monitor->prompt(), *monitor);
}

// No prompt hides the panel, schedules its deletion and forgets it. A prompt while a panel exists
// reuses that panel and its banner, and every prompt repositions it top right and raises it.
void AppDelegate::applyHeartbeatPrompt(
    const std::optional<MeetingHeartbeatMonitor::Prompt> &prompt, MeetingHeartbeatMonitor &monitor)
{
    if (!prompt) {
        if (m_heartbeatPanel) {
            m_heartbeatPanel->hide();
            m_heartbeatPanel->deleteLater();
            m_heartbeatPanel = nullptr;
        }
        return;
    }
    if (!m_heartbeatPanel) {
        // A new question after a closed one gets a new card, entrance included.
        auto *banner = new MeetingHeartbeatBanner(monitor);
        m_heartbeatPanel = new MeetingHeartbeatPanel(banner, banner->sizeHint());
    }
    m_heartbeatPanel->repositionTopRight();
    m_heartbeatPanel->show();
    m_heartbeatPanel->raise();
}

// Guarded by a stored flag that is set only after all removals. An interruption before the last
// step makes the next launch repeat the whole pass, which only deletes what is still there.
void AppDelegate::runLegacyV1Migration()
{
    const QString flag = QStringLiteral("talvona.migratedToSaaS");
    if (UserDefaults::boolValue(flag, false))
        return;
    // The first generation kept its own key here; it is deleted unread.
    QFile::remove(AppPaths::dataFile(QStringLiteral("openai-key")));
    // Runs before step 15 of launch, so a migrated user is always shown onboarding.
    AppSettings::shared().setHasOnboarded(false);
    for (const char *key :
        { "language", "useGPTCleanup", "model", "temperature", "cleanupPrompt", "developerMode", "promptVersion" })
        UserDefaults::remove(QString::fromLatin1(key));
    UserDefaults::setValue(flag, true);
}

void AppDelegate::handleAppBecameActive()
{
    m_permissions.refresh();
    ensureHotkeysEnabled();
    // Unlike the launch handler's change check, this prewarms on every activation while the
    // microphone is granted.
    if (m_permissions.micGranted())
        m_pipeline.recorder().prewarm();
    if (AuthStore::shared().isLoggedIn())
        AuthSession::shared().refreshMe();
}

void AppDelegate::handleUrl(const QString &url) { m_urlHandler.handleUrl(url); }

// Called when another start of the program reaches this one.
void AppDelegate::handleActivationRequest()
{
    // With a tray the second start has nothing to show; without one the tray
    // cannot be reached, so the main window stands in for it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        m_windows.showMain();
}

void AppDelegate::startTestRecording()
{
    // The test starts at once and stops 3000 ms later. The stop is skipped only if the delegate is
    // destroyed first.
    m_pipeline.startRecording();
    QPointer<AppDelegate> weak(this);
    QTimer::singleShot(3000, this, [weak] {
        if (weak)
            weak->m_pipeline.stopAndProcess();
    });
}

void AppDelegate::openMeetingWindow(const QString &meetingId, bool collapseDialogByDefault)
{
    const std::optional<MeetingRecord> record = MeetingStore::shared().record(meetingId);
    // An unknown id is logged and falls back to the meetings screen instead of an empty window.
    if (!record) {
        qInfo("[Talvona] AppDelegate: meeting %s is not in the store; opening the meetings screen",
            qPrintable(meetingId));
        m_windows.openMain(MainScreen::meetings);
        return;
    }
    QPointer<AppDelegate> weak(this);
    // The factory builds a standalone detail window. Its only hook routes settings requests back
    // through the weakly held delegate.
    m_windows.openMeetingWindow(meetingId, [&record, collapseDialogByDefault, weak]() -> QWidget * {
        MeetingDetailHooks hooks;
        hooks.openSettings = [weak](const QString &tab) {
            if (weak)
                weak->m_windows.openSettings(tab);
        };
        return MeetingDetailView::makeWindow(
            *record, collapseDialogByDefault, std::move(hooks), SystemAppearance::shared().isDark());
    });
}

// Hooks for an embedded detail. They pass onClose through unchanged, and both other hooks check
// the QPointer before reaching the delegate.
MeetingDetailHooks AppDelegate::detailHooks(std::function<void()> onClose)
{
    QPointer<AppDelegate> self(this);
    MeetingDetailHooks hooks;
    hooks.onClose = std::move(onClose);
    hooks.openInWindow = [self](const MeetingRecord &r, bool collapse) {
        if (self)
            self->openMeetingWindow(r.meetingId, collapse);
    };
    hooks.openSettings = [self](const QString &tab) {
        if (self)
            self->m_windows.openSettings(tab);
    };
    return hooks;
}

// The scope operator selects the free function; without it the member's own name would hide it and
// call this method again.
void AppDelegate::dismissModalUIThen(std::function<void()> action) { ::dismissModalUIThen(std::move(action)); }

// Does nothing while the capsule controller does not exist; otherwise it shows the state collapsed
// by hudState.
void AppDelegate::applyCapsuleRule(const PipelineCoordinator::State &state)
{
    if (m_hud)
        m_hud->apply(hudState(state));
}
