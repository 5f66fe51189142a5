#pragma once

#include "App/Links/UrlSchemeHandler.h"
#include "Core/Hotkeys/HotkeyGestureGate.h"
#include "Core/Hotkeys/HotkeyMonitor.h"
#include "Core/Probes/PermissionManager.h"
#include "Services/Dictation/PipelineCoordinator.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppNavigator;
class CallDetectionService;
class MeetingHeartbeatMonitor;
class MenuBarController;
class MicActivityMonitor;
class RecordingHUDController;

// The composition root: creates the long-lived objects of the dictation side,
// wires every service at launch in a fixed order, owns the windows and the
// capsule panel, and handles talvona:// links. One exists for the life of the
// process. Main thread only.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The running delegate, when there is one.
    static AppDelegate *instance();

    // The launch sequence. Returns false when the program must end (no device
    // identifier); the alert has then been shown.
    bool applicationDidFinishLaunching();
    // The application came to the foreground.
    void handleAppBecameActive();
    // A talvona:// link from the command line or from a later start.
    void handleUrl(const QString &url);
    // Another start without a link: with no tray, show the main window.
    void handleActivationRequest();

    void startTestRecording();
    void openMain(const std::optional<QString> &tab = std::nullopt, bool toHistory = false, bool toMeetings = false,
        bool toInPerson = false, bool toNotes = false);
    void showOnboarding(bool forceRestart);
    void dismissModalUIThen(std::function<void()> action);

    // True while one of the program's own windows is open (the regular policy);
    // false when only the tray and panels are shown (accessory).
    bool isRegularPolicy() const { return m_regular; }
    QWidget *mainWindow() const { return m_mainWindow; }
    QWidget *onboardingWindow() const { return m_onboardingWindow; }
    PipelineCoordinator &pipeline() { return m_pipeline; }
    PermissionManager &permissions() { return m_permissions; }
    MenuBarController *menuBar() const { return m_menuBar.get(); }
    UrlSchemeHandler &urlHandler() { return m_urlHandler; }

Q_SIGNALS:
    void activationPolicyChanged(bool regular);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runLegacyV1Migration();
    void applyCapsuleRule(const PipelineCoordinator::State &state);
    void bringForward(QWidget *window);
    void watchWindow(QWidget *window);
    void windowWillClose(const QObject *window, bool isMain, bool isOnboarding);
    void setRegular(bool regular);
    void fillMenuBarCallbacks();
    void wireCallDetection();
    void wireHeartbeat();
    static UrlSchemeHandler::Services urlServices(AppDelegate *self);

    PipelineCoordinator m_pipeline;
    PermissionManager m_permissions;
    HotkeyMonitor m_hotkey;
    HotkeyMonitor m_dictaphoneHotkey;
    HotkeyMonitor m_inPersonHotkey;
    HotkeyGestureGate m_gate;
    AppNavigator &m_navigator;
    UrlSchemeHandler m_urlHandler;

    std::unique_ptr<MenuBarController> m_menuBar;
    std::unique_ptr<RecordingHUDController> m_hud;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_onboardingWindow;
    QTimer m_hotkeyRetryTimer;
    std::unique_ptr<MicActivityMonitor> m_micMonitor;
    std::unique_ptr<CallDetectionService> m_callDetection;
    std::unique_ptr<MeetingHeartbeatMonitor> m_heartbeat;
    std::optional<bool> m_lastInputMonitoring;
    bool m_regular = false;
    bool m_launched = false;
};
