#pragma once

#include "Core/Probes/PermissionManager.h"
#include "Storage/History/HistoryStore.h"
#include "UI/Shell/AppNavigator.h"
#include "UI/Shell/Sidebar.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class HistoryView;
class QShortcut;
class QVBoxLayout;
class SettingsOverlay;
class UpdateBanner;
class UpdateService;

// The main window's content: the sidebar beside the screen the navigator
// names, an update banner above the screen while a new version is offered,
// and the settings sheet drawn over everything while the navigator asks for
// it. While on screen it keeps the permission flags fresh.
class MainWindowView : public QWidget
{
    Q_OBJECT

public:
    struct Environment
    {
        AppNavigator *nav = nullptr;
        PermissionManager *perms = nullptr;
        HistoryStore *store = nullptr;
        Sidebar::Account account;
        // When set, the update banner follows it and its buttons answer it.
        UpdateService *updates = nullptr;
    };

    // The appearance follows the desktop's (SystemAppearance).
    explicit MainWindowView(Environment env, QWidget *parent = nullptr);

    bool dark() const { return m_dark; }

    // The version on offer, or none to hide the banner; the banner's buttons
    // report back through the callbacks. With an update service in the
    // environment, the service sets both.
    void setAvailableUpdate(const std::optional<QString> &version);
    std::function<void()> onInstallUpdate;
    std::function<void()> onSkipUpdate;

    Sidebar *sidebar() const { return m_sidebar; }
    QWidget *screenWidget() const { return m_screen; }
    // The history screen while it is shown, else null.
    HistoryView *historyView() const;
    UpdateBanner *updateBanner() const { return m_banner; }
    SettingsOverlay *settingsOverlay() const { return m_overlay; }
    QRect contentRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setDark(bool dark);
    void showScreen();
    void syncOverlay();
    void refreshPermissions();
    void followUpdates();

    Environment m_env;
    bool m_dark;
    Sidebar *m_sidebar;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    QWidget *m_bannerSlot;
    UpdateBanner *m_banner = nullptr;
    QPointer<QWidget> m_screen;
    QPointer<HistoryView> m_history;
    SettingsOverlay *m_overlay;
    QShortcut *m_escape;
    QTimer m_permsTimer;
};
