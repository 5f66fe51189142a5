#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>
#include <optional>

class CallDetectionBannerPanel;
class HotkeyMonitor;
class MenuBarIconView;
class MenuBarPopupPanel;
class PermissionManager;
class PipelineCoordinator;

// The program's tray icon and its pop-up, the whole tray interface: a left or
// right press on the icon opens or closes the pop-up; the pop-up's actions
// close it and then call the callbacks below (or stop and cancel the call and
// dictaphone recordings directly). It also places the call banner under the
// icon. One lives for the whole process. Main thread only.
class MenuBarController : public QObject
{
    Q_OBJECT

public:
    // The icon follows the dictation pipeline's state and microphone levels.
    MenuBarController(
        PipelineCoordinator &coord, HotkeyMonitor &hotkey, PermissionManager &perms, QObject *parent = nullptr);
    // Without a pipeline (tests): the icon's dictation look is pushed in through icon().
    MenuBarController(HotkeyMonitor &hotkey, PermissionManager &perms, QObject *parent = nullptr);
    ~MenuBarController() override;

    // Filled by the owner; each does nothing until then.
    std::function<void()> onShowSettings = [] {};
    std::function<void()> onShowHistory = [] {};
    std::function<void()> onShowMeetings = [] {};
    std::function<void()> onShowInPerson = [] {};
    std::function<void()> onShowNotes = [] {};
    std::function<void()> onShowAbout = [] {};
    std::function<void()> onShowOnboarding = [] {};
    std::function<void()> onShowPermissions = [] {};
    std::function<void()> onTestRecord = [] {};
    std::function<void()> onQuit = [] {};

    // Shows the banner under the icon, replacing one already shown. Each
    // button hides it, then calls its callback. With autoDismiss it goes by
    // itself after 12 s and reports that as onDismiss.
    void showCallBanner(const QString &appName, bool highConfidence, bool autoDismiss, std::function<void()> onRecord,
        std::function<void()> onDismiss, std::function<void()> onMute);
    // Removes the banner and its timer without calling anything.
    void hideCallBanner();

    // A press on the icon: toggles the pop-up.
    void handleClick();

    MenuBarIconView &icon() const { return *m_icon; }
    MenuBarPopupPanel *popupPanel() const;
    CallDetectionBannerPanel *bannerPanel() const;
    bool bannerTimerActive() const { return m_bannerTimer.isActive(); }
    // Where the icon is on screen; its position is unknown under some tray
    // hosts, and the pointer's position at the last press stands in.
    QRect iconRect() const;

    // The banner's auto-dismiss delay; tests shorten it.
    void setBannerAutoDismissMs(int ms) { m_bannerTimer.setInterval(ms); }

    // Whether a call or dictaphone recording is under way.
    static bool anyRecordingActive();
    // The dictation hotkey's label from the settings store.
    static QString currentHotkeyLabel();

private:
    void openPopup();
    void closePopup();
    void placePopup();
    std::optional<QRect> screenFor(const QRect &anchor) const;
    void onGlobalPress(QPoint pos);
    void onPhaseChanged();

    QSystemTrayIcon m_tray;
    HotkeyMonitor &m_hotkey;
    PermissionManager &m_perms;
    MenuBarIconView *m_icon;
    QPointer<MenuBarPopupPanel> m_popup;
    bool m_monitoring = false;
    QPointer<CallDetectionBannerPanel> m_banner;
    QTimer m_bannerTimer;
    std::function<void()> m_bannerDismiss;
    QPoint m_lastPressPos;
};
