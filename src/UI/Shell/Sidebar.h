#pragma once

#include "Core/Probes/PermissionManager.h"
#include "UI/Shell/AppNavigator.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class SidebarBottomRow;
class SidebarNavItem;

// The main window's left column: logo and name, the four screens, and at the
// bottom the permission state and the settings entry. Choices go through the
// navigator. Each time it appears while signed in without a loaded account,
// it starts loading the account once.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    // What the sidebar needs of the account; empty members use the shared
    // token store and session.
    struct Account
    {
        std::function<bool()> isLoggedIn;
        std::function<bool()> hasUser;
        // Starts the account load; it reports nothing back here.
        std::function<void()> refreshMe;
    };

    Sidebar(bool dark, AppNavigator &nav, PermissionManager &perms, Account account = {}, QWidget *parent = nullptr);

    bool dark() const { return m_dark; }
    void setDark(bool dark);

    const QList<SidebarNavItem *> &navItems() const { return m_items; }
    SidebarBottomRow *permissionRow() const { return m_permissionRow; }
    SidebarBottomRow *settingsRow() const { return m_settingsRow; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyDark();
    void syncSelection();
    void syncPermissions();
    void loadAccountIfNeeded();

    bool m_dark;
    QPointer<AppNavigator> m_nav;
    QPointer<PermissionManager> m_perms;
    Account m_account;
    QWidget *m_header;
    QList<SidebarNavItem *> m_items;
    SidebarBottomRow *m_permissionRow;
    SidebarBottomRow *m_settingsRow;
    QWidget *m_divider;
};
