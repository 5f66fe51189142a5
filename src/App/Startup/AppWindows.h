#pragma once

#include "UI/Shell/MainScreen.h"
#include "UI/Shell/SettingsTab.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppNavigator;
class PermissionManager;

// The program's own windows — main, onboarding and one per opened meeting —
// and the activation policy that follows them: regular while any of them is
// open, accessory (tray and panels only) otherwise. A closed window is never
// reused; the next open builds a new one. Main thread only.
class AppWindows : public QObject
{
    Q_OBJECT

public:
    AppWindows(AppNavigator &nav, PermissionManager &perms, QObject *parent = nullptr);
    ~AppWindows() override;

    // The main window as the navigator stands.
    void showMain();
    // The main window on a screen (the settings sheet closes).
    void openMain(MainScreen screen);
    // The main window with the settings sheet on a page, over the current screen.
    void openSettings(SettingsTab tab);
    void openSettings(const QString &tabId);
    // Closes the main window if it is open.
    void closeMain();

    // With forceRestart, onboarding counts as not done and an open onboarding
    // window is replaced by a new one.
    void showOnboarding(bool forceRestart);

    // A meeting in its own window: the one already open for this id comes
    // forward, else `make` builds it (the window takes ownership of itself).
    void openMeetingWindow(const QString &meetingId, const std::function<QWidget *()> &make);
    void closeMeetingWindow(const QString &meetingId);

    // True while one of the windows is open; false when only the tray and
    // panels are shown.
    bool isRegularPolicy() const { return m_regular; }
    QWidget *mainWindow() const { return m_main; }
    QWidget *onboardingWindow() const { return m_onboarding; }
    QWidget *meetingWindow(const QString &meetingId) const { return m_meetings.value(meetingId); }

    // Only the tray: the state at launch.
    void setAccessory() { setRegular(false); }

Q_SIGNALS:
    void activationPolicyChanged(bool regular);
    // A new main window, before it is shown.
    void mainWindowCreated(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void bringForward(QWidget *window);
    void windowClosed(const QObject *window, bool isMain, bool isOnboarding, const QString &meetingId);
    void setRegular(bool regular);

    AppNavigator &m_nav;
    PermissionManager &m_perms;
    QPointer<QWidget> m_main;
    QPointer<QWidget> m_onboarding;
    QHash<QString, QPointer<QWidget>> m_meetings;
    bool m_regular = false;
};
