/*
 * Owns the tray icon, and builds, places and tears down the tray pop-up and the call-detection
 * banner. A tray activation records the pointer position and toggles the pop-up. Opening gathers
 * current state into the view's inputs, makes each action close the pop-up first, and starts a
 * global mouse monitor; a press outside the pop-up and the icon closes it again. A change of
 * recording phase closes the pop-up once no recording is active. Both panels are placed from
 * iconRect.
 */
#include "UI/Tray/MenuBarController.h"

#include "Core/Audio/AudioRecorder.h"
#include "Core/Hotkeys/HotkeyMonitor.h"
#include "Core/Probes/PermissionManager.h"
#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"
#include "Platform/Input/GlobalMouseMonitor.h"
#include "Platform/System/SystemAppearance.h"
#include "Platform/Windows/CompositorProbe.h"
#include "Platform/Windows/TrayIconLocator.h"
#include "Services/Dictation/PipelineCoordinator.h"
#include "Services/Updates/UpdateService.h"
#include "Storage/Settings/AppSettings.h"
#include "UI/Banners/CallDetectionBannerPanel.h"
#include "UI/Banners/CallDetectionBannerView.h"
#include "UI/Tray/MenuBarIconView.h"
#include "UI/Tray/MenuBarPlacement.h"
#include "UI/Tray/MenuBarPopoverView.h"
#include "UI/Tray/MenuBarPopupPanel.h"
#include "UI/Tray/MenuBarStyle.h"
#include "UI/Tray/MenuBarTexts.h"

#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

namespace Pl = MenuBarStyle::Placement;

// Delegates to the constructor without a pipeline first, so m_icon exists before it takes the
// pipeline's current state and levels and is then kept in step through the two connections.
MenuBarController::MenuBarController(
    PipelineCoordinator &coord, HotkeyMonitor &hotkey, PermissionManager &perms, QObject *parent)
    : MenuBarController(hotkey, perms, parent)
{
    m_icon->setDictation(MenuBarIconView::dictationOf(coord.state()));
    m_icon->setLevels(coord.recorder().levels());
    connect(
        &coord, &PipelineCoordinator::stateChanged, m_icon, [icon = m_icon](const PipelineCoordinator::State &state) {
            icon->setDictation(MenuBarIconView::dictationOf(state));
        });
    AudioRecorder *recorder = &coord.recorder();
    connect(recorder, &AudioRecorder::levelsChanged, m_icon,
        [icon = m_icon, recorder] { icon->setLevels(recorder->levels()); });
}

MenuBarController::MenuBarController(HotkeyMonitor &hotkey, PermissionManager &perms, QObject *parent)
    : QObject(parent)
    , m_hotkey(hotkey)
    , m_perms(perms)
    , m_icon(new MenuBarIconView(this))
{
    m_tray.setIcon(m_icon->icon());
    // The tray holds a QIcon rather than the view, so each iconChanged has to hand the new icon
    // over again.
    connect(m_icon, &MenuBarIconView::iconChanged, this, [this] { m_tray.setIcon(m_icon->icon()); });
    // No context menu: a right press must reach us like a left one.
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context
            || reason == QSystemTrayIcon::DoubleClick)
            handleClick();
    });
    const bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    if (!trayAvailable)
        qInfo() << "[Talvona] no system tray yet: the icon shows once the desktop offers one";
    // Shown even when no tray is available, so the icon can appear once the desktop provides a
    // tray.
    m_tray.show();
    // The start-up benchmark measures to this line.
    if (trayAvailable)
        qInfo("[Talvona] tray icon shown");

    // Delivered on a later turn of the event loop, like the phase publishers.
    connect(&MeetingCoordinator::shared(), &MeetingCoordinator::phaseChanged, this, &MenuBarController::onPhaseChanged,
        Qt::QueuedConnection);
    connect(&DictaphoneCoordinator::shared(), &DictaphoneCoordinator::phaseChanged, this,
        &MenuBarController::onPhaseChanged, Qt::QueuedConnection);
    // Queued, so onGlobalPress runs on a later turn of this object's event loop rather than inside
    // the monitor's emit.
    connect(&GlobalMouseMonitor::shared(), &GlobalMouseMonitor::pressed, this, &MenuBarController::onGlobalPress,
        Qt::QueuedConnection);

    m_bannerTimer.setSingleShot(true);
    m_bannerTimer.setInterval(MenuBarStyle::Banner::autoDismissMs);
    connect(&m_bannerTimer, &QTimer::timeout, this, [this] {
        // Copied first because hideCallBanner clears m_bannerDismiss. Calling the copy afterwards
        // means the banner is already gone when the owner reacts.
        const auto dismiss = m_bannerDismiss;
        hideCallBanner();
        if (dismiss)
            dismiss();
    });
}

MenuBarController::~MenuBarController()
{
    if (m_monitoring)
        GlobalMouseMonitor::shared().stop();
    // Deleted explicitly here. data() is null if the panel was already destroyed, and deleting
    // null does nothing.
    delete m_popup.data();
    delete m_banner.data();
}

MenuBarPopupPanel *MenuBarController::popupPanel() const { return m_popup; }

CallDetectionBannerPanel *MenuBarController::bannerPanel() const { return m_banner; }

bool MenuBarController::anyRecordingActive()
{
    return MeetingCoordinator::shared().phase().isActive() || DictaphoneCoordinator::shared().phase().isActive();
}

QString MenuBarController::currentHotkeyLabel()
{
    auto &settings = AppSettings::shared();
    return MenuBarTexts::hotkeyLabel(settings.hotkey(), settings.hotkeyCustomLabel());
}

QRect MenuBarController::iconRect() const
{
    // Fallbacks in order: the located tray geometry, then a square of side pointerAnchor centred
    // on the last press, then the screen's top-right corner. For example, a press at (1000, 5)
    // with pointerAnchor 20 gives the rectangle at (990, -5) with size 20 x 20.
    if (const auto g = TrayIconLocator::locate(m_tray))
        return *g;
    if (!m_lastPressPos.isNull()) {
        const int side = Pl::pointerAnchor;
        return QRect(m_lastPressPos - QPoint(side / 2, side / 2), QSize(side, side));
    }
    // Never pressed and position unknown: the top-right corner, where trays usually are.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, Pl::pointerAnchor, Pl::pointerAnchor);
    // A strip of zero height, pointerAnchor wide, ending at the right edge of the available area.
    // Without a primary screen, a pointerAnchor-sized area at the origin stands in.
    return QRect(avail.right() - Pl::pointerAnchor, avail.top(), Pl::pointerAnchor, 0);
}

std::optional<QRect> MenuBarController::screenFor(const QRect &anchor) const
{
    // The screen under the anchor's centre, else the primary screen. nullopt only when Qt reports
    // no screen at all.
    if (QScreen *screen = QGuiApplication::screenAt(anchor.center()))
        return screen->geometry();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->geometry();
    return std::nullopt;
}

void MenuBarController::handleClick()
{
    // Recorded before toggling, so iconRect's fallback uses this press when the pop-up is placed.
    m_lastPressPos = QCursor::pos();
    if (m_popup)
        closePopup();
    else
        openPopup();
}

void MenuBarController::openPopup()
{
    // Refreshed before the grants are read, so the pop-up shows permissions as they are at this
    // opening.
    m_perms.refresh();
    MenuBarPopoverView::Inputs in;
    in.hotkeyLabel = currentHotkeyLabel();
    in.hotkeyActive = m_hotkey.isActive();
    in.inputMonitoringGranted = m_perms.inputMonitoringGranted();
    in.accessibilityGranted = m_perms.accessibilityGranted();
    in.dark = SystemAppearance::shared().isDark();
    in.opaqueCard = !CompositorProbe::shared().isCompositing();

    // Navigation does nothing once the controller is gone; stop and cancel
    // still reach the coordinators.
    QPointer<MenuBarController> self(this);
    // nav takes a pointer to one of the public callback members and reads that member only when
    // the action fires, so a callback the owner assigns after opening is still used. The callback
    // runs from a copy, after the pop-up is closed.
    auto nav = [self](std::function<void()> MenuBarController::*callback) {
        return [self, callback] {
            if (!self)
                return;
            self->closePopup();
            const auto action = (*self).*callback;
            if (action)
                action();
        };
    };
    // direct closes the pop-up only while the controller exists but always runs its action, so
    // stop and cancel reach the coordinators even after the controller is gone.
    auto direct = [self](std::function<void()> action) {
        return [self, action] {
            if (self)
                self->closePopup();
            action();
        };
    };
    MenuBarPopoverView::Actions act;
    act.onHistory = nav(&MenuBarController::onShowHistory);
    act.onMeetings = nav(&MenuBarController::onShowMeetings);
    act.onShowInPerson = nav(&MenuBarController::onShowInPerson);
    act.onShowNotes = nav(&MenuBarController::onShowNotes);
    act.onSettings = nav(&MenuBarController::onShowSettings);
    act.onAbout = nav(&MenuBarController::onShowAbout);
    act.onOpenPermissions = nav(&MenuBarController::onShowPermissions);
    act.onTestRecord = nav(&MenuBarController::onTestRecord);
    act.onShowOnboarding = nav(&MenuBarController::onShowOnboarding);
    act.onQuit = nav(&MenuBarController::onQuit);
    act.onMeetingStop = direct([] { MeetingCoordinator::shared().stopAndUpload(); });
    act.onMeetingCancel = direct([] { MeetingCoordinator::shared().cancel(); });
    act.onDictaphoneStop = direct([] { DictaphoneCoordinator::shared().stopAndUpload(); });
    act.onDictaphoneCancel = direct([] { DictaphoneCoordinator::shared().cancel(); });

    auto *view = new MenuBarPopoverView(
        in, act, MeetingCoordinator::shared(), DictaphoneCoordinator::shared(), UpdateService::shared());
    view->adjustSize();
    // The panel starts at the view's natural size. contentChanged later refits it, and each resize
    // reruns placePopup, so the pop-up stays anchored to the icon.
    auto *panel = new MenuBarPopupPanel(view, view->size());
    connect(view, &MenuBarPopoverView::contentChanged, panel, &MenuBarPopupPanel::fitContent);
    connect(panel, &MenuBarPopupPanel::resized, this, &MenuBarController::placePopup);
    m_popup = panel;
    // Placed before show so the panel is never seen at a default position first.
    placePopup();
    panel->show();

    // Started for each opening and stopped in closePopup. If start fails, m_monitoring stays
    // false, so closePopup and the destructor skip stop.
    m_monitoring = GlobalMouseMonitor::shared().start();
    if (!m_monitoring)
        qInfo() << "[Talvona] pop-up closes only from the tray icon and its own actions:"
                << GlobalMouseMonitor::shared().unavailableReason();
}

void MenuBarController::placePopup()
{
    if (!m_popup)
        return;
    const QRect anchor = iconRect();
    // The anchor is worked out again on each call, so a resize places the pop-up against the
    // icon's current position.
    m_popup->move(MenuBarPlacement::origin(anchor, m_popup->size(), screenFor(anchor), Pl::popupGap));
}

void MenuBarController::closePopup()
{
    if (m_popup) {
        m_popup->hide();
        // The press that closes it may still be running inside it.
        m_popup->deleteLater();
        // Cleared at once so handleClick's toggle sees the pop-up as closed even before the
        // deferred deletion runs.
        m_popup = nullptr;
    }
    if (m_monitoring) {
        GlobalMouseMonitor::shared().stop();
        m_monitoring = false;
    }
}

void MenuBarController::onGlobalPress(QPoint pos)
{
    // Presses on the icon are skipped because the tray activation already toggles the pop-up.
    // Closing here as well could let handleClick reopen it straight away.
    if (!m_popup)
        return;
    // Presses on the pop-up and on the icon are ours to handle.
    if (m_popup->frameGeometry().contains(pos) || iconRect().contains(pos))
        return;
    closePopup();
}

void MenuBarController::onPhaseChanged()
{
    // Any phase change closes an open pop-up unless a call or dictaphone recording is still
    // active, for example when a recording ends.
    if (m_popup && !anyRecordingActive())
        closePopup();
}

void MenuBarController::showCallBanner(const QString &appName, bool highConfidence, bool autoDismiss,
    std::function<void()> onRecord, std::function<void()> onDismiss, std::function<void()> onMute)
{
    // Any earlier banner, its pending timer and its dismiss callback are dropped first, without
    // calling anything.
    hideCallBanner();
    QPointer<MenuBarController> self(this);
    // Each button first hides the banner, if the controller still exists, and then runs the
    // owner's callback; a null callback is skipped.
    auto wrap = [self](std::function<void()> callback) {
        return [self, callback] {
            if (self)
                self->hideCallBanner();
            if (callback)
                callback();
        };
    };
    auto *view = new CallDetectionBannerView(appName, highConfidence, wrap(onRecord), wrap(onDismiss), wrap(onMute));
    view->adjustSize();
    auto *panel = new CallDetectionBannerPanel(view, view->size());
    const QRect anchor = iconRect();
    panel->move(MenuBarPlacement::origin(anchor, panel->size(), screenFor(anchor), Pl::bannerGap));
    panel->show();
    m_banner = panel;
    // Without autoDismiss the timer is not started, and onDismiss is reached only through its
    // button.
    if (autoDismiss) {
        m_bannerDismiss = std::move(onDismiss);
        m_bannerTimer.start();
    }
}

void MenuBarController::hideCallBanner()
{
    m_bannerTimer.stop();
    // Clearing the callback keeps hideCallBanner from calling anything. The timeout handler takes
    // its own copy before calling this.
    m_bannerDismiss = nullptr;
    if (m_banner) {
        m_banner->hide();
        // deleteLater rather than delete, because the wrapped button callbacks reach this from
        // inside the banner's own handlers.
        m_banner->deleteLater();
        m_banner = nullptr;
    }
}
