#pragma once

#include "App/Links/UrlSchemeHandler.h"
#include "App/Startup/AppWindows.h"
#include "Core/Hotkeys/HotkeyGestureGate.h"
#include "Core/Hotkeys/HotkeyMonitor.h"
#include "Core/Probes/PermissionManager.h"
#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"
#include "Features/Meetings/Library/Detail/MeetingDetailHooks.h"
#include "Services/Dictation/PipelineCoordinator.h"
#include "UI/Banners/MeetingHeartbeatPanel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AppNavigator;
class CallDetectionService;
class MeetingSheetHost;
class MenuBarController;
class MicActivityMonitor;
class RecordingHUDController;

// The composition root: creates the long-lived objects of the dictation side,
// wires every service at launch in a fixed order, owns the windows (through
// AppWindows) and the floating panels, and handles talvona:// links. One
// exists for the life of the process. Main thread only.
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
    // A meeting in its own window (one per meeting); a meeting the store does
    // not hold opens the meetings screen instead.
    void openMeetingWindow(const QString &meetingId, bool collapseDialogByDefault);
    void dismissModalUIThen(std::function<void()> action);

    AppWindows &windows() { return m_windows; }
    PipelineCoordinator &pipeline() { return m_pipeline; }
    PermissionManager &permissions() { return m_permissions; }
    MenuBarController *menuBar() const { return m_menuBar.get(); }
    UrlSchemeHandler &urlHandler() { return m_urlHandler; }
    // Created at launch.
    MeetingHeartbeatMonitor *heartbeatMonitor() const { return m_heartbeat.get(); }
    // Shown while the heartbeat monitor asks.
    MeetingHeartbeatPanel *heartbeatPanel() const { return m_heartbeatPanel; }

private:
    // What a meeting detail opened anywhere in the program is tied to.
    MeetingDetailHooks detailHooks(std::function<void()> onClose);
    // One global hotkey: its settings prefix and what a press and a release
    // do (no release action: releases are ignored).
    struct HotkeyRole
    {
        const char *prefix;
        void (*press)(AppDelegate &);
        void (*release)(AppDelegate &);
    };
    static const std::array<HotkeyRole, 3> kHotkeyRoles;

    HotkeyMonitor &dictationHotkey() { return *m_hotkeys.front(); }
    void startHotkeys();
    void ensureHotkeysEnabled();

    void runLegacyV1Migration();
    void applyCapsuleRule(const PipelineCoordinator::State &state);
    void applyHeartbeatPrompt(
        const std::optional<MeetingHeartbeatMonitor::Prompt> &prompt, MeetingHeartbeatMonitor &monitor);
    void fillMenuBarCallbacks();
    void wireCallDetection();
    void wireHeartbeat();
    void wireMeetingFlows();
    static UrlSchemeHandler::Services urlServices(AppDelegate *self);

    PipelineCoordinator m_pipeline;
    PermissionManager m_permissions;
    std::array<std::unique_ptr<HotkeyMonitor>, 3> m_hotkeys;
    HotkeyGestureGate m_gate;
    AppNavigator &m_navigator;
    AppWindows m_windows;
    UrlSchemeHandler m_urlHandler;

    std::unique_ptr<MenuBarController> m_menuBar;
    std::unique_ptr<RecordingHUDController> m_hud;
    QTimer m_hotkeyRetryTimer;
    std::unique_ptr<MicActivityMonitor> m_micMonitor;
    std::unique_ptr<CallDetectionService> m_callDetection;
    std::unique_ptr<MeetingHeartbeatMonitor> m_heartbeat;
    std::unique_ptr<MeetingSheetHost> m_meetingSheets;
    QPointer<MeetingHeartbeatPanel> m_heartbeatPanel;
    std::optional<bool> m_lastInputMonitoring;
    bool m_lastMicGranted = false;
    bool m_launched = false;
};
