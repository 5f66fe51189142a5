/*
 * Keeps track of the main window, the onboarding window and one window per meeting. Every open
 * either raises the window already there or builds a new one that deletes itself on close and is
 * watched by this object's event filter. On a Close event the filter notes which role the window
 * held and leaves the bookkeeping to windowClosed, which runs on the next event-loop turn.
 * bringForward makes the activation policy regular, and windowClosed makes it accessory again once
 * no window is left. setRegular emits activationPolicyChanged only when the policy actually
 * changes.
 */
#include "App/Startup/AppWindows.h"

#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "Platform/System/SystemAppearance.h"
#include "Services/Updates/UpdateService.h"
#include "Storage/History/HistoryStore.h"
#include "Storage/Settings/AppSettings.h"
#include "UI/History/HistoryView.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Shell/AppNavigator.h"
#include "UI/Shell/MainWindowView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

AppWindows::AppWindows(AppNavigator &nav, PermissionManager &perms, QObject *parent)
    : QObject(parent)
    , m_nav(nav)
    , m_perms(perms)
{
}

AppWindows::~AppWindows()
{
    // Windows that closed have already deleted themselves, so their QPointers are null and these
    // deletes do nothing; only windows still open are destroyed here.
    delete m_main;
    delete m_onboarding;
    for (const QPointer<QWidget> &window : std::as_const(m_meetings))
        delete window;
}

void AppWindows::openMain(MainScreen screen)
{
    // The navigator moves first; showMain then either raises the existing window or builds one
    // whose environment points at this same navigator.
    m_nav.openScreen(screen);
    showMain();
}

void AppWindows::openSettings(SettingsTab tab) { openSettings(AppNavigator::tabId(tab)); }

void AppWindows::openSettings(const QString &tabId)
{
    m_nav.openSettings(tabId);
    showMain();
}

void AppWindows::showMain()
{
    // An existing window is only raised, so the environment below is built once per main window.
    if (m_main) {
        bringForward(m_main);
        return;
    }
    MainWindowView::Environment env;
    env.nav = &m_nav;
    env.perms = &m_perms;
    env.store = &HistoryStore::shared();
    // The account callbacks ask the shared session each time they are called, so they never hold a
    // stale login state.
    env.account.isLoggedIn = [] { return AuthStore::shared().isLoggedIn(); };
    env.account.hasUser = [] { return AuthSession::shared().user().has_value(); };
    env.account.refreshMe = [] { AuthSession::shared().refreshMe(); };
    env.updates = &UpdateService::shared();
    auto *window = new MainWindowView(env);
    window->setWindowTitle(QStringLiteral("Talvona"));
    // Once the window closes it deletes itself and m_main becomes null, so the next showMain
    // builds a fresh window.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setMinimumSize(760, 560);
    window->resize(980, 680);
    m_main = window;
    // The filter is what lets eventFilter see this window's Close event; without it the window
    // would never be forgotten.
    window->installEventFilter(this);
    Q_EMIT mainWindowCreated(window);
    bringForward(window);
}

void AppWindows::closeMain()
{
    if (m_main)
        m_main->close();
}

void AppWindows::showOnboarding(bool forceRestart)
{
    if (forceRestart) {
        AppSettings::shared().setHasOnboarded(false);
        if (QWidget *old = m_onboarding) {
            // Forgotten at once, so its closing neither finishes onboarding
            // nor drops the policy under the new window.
            m_onboarding = nullptr;
            old->removeEventFilter(this);
            old->close();
        }
    }
    if (m_onboarding) {
        bringForward(m_onboarding);
        return;
    }
    // The weak pointer lets the finish callback outlive this object without touching it.
    QPointer<AppWindows> weak(this);
    auto *window = new OnboardingView(SystemAppearance::shared().isDark(), [weak] {
        AppSettings::shared().setHasOnboarded(true);
        // This close goes through eventFilter too, so windowClosed later clears the pointer and
        // sets hasOnboarded again.
        if (weak && weak->m_onboarding)
            weak->m_onboarding->close();
    });
    window->setWindowTitle(QStringLiteral("Talvona"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(680, 580);
    m_onboarding = window;
    window->installEventFilter(this);
    bringForward(window);
}

void AppWindows::openMeetingWindow(const QString &meetingId, const std::function<QWidget *()> &make)
{
    // value() gives a null pointer both for an unknown id and for a window already destroyed;
    // either way a new window is built.
    if (QWidget *open = m_meetings.value(meetingId)) {
        bringForward(open);
        return;
    }
    QWidget *window = make();
    // A null from make records nothing and leaves the policy unchanged.
    if (!window)
        return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_meetings.insert(meetingId, window);
    window->installEventFilter(this);
    bringForward(window);
}

void AppWindows::closeMeetingWindow(const QString &meetingId)
{
    if (QWidget *window = m_meetings.value(meetingId))
        window->close();
}

void AppWindows::bringForward(QWidget *window)
{
    setRegular(true);
    // Only a hidden window is centred on the primary screen's free area. For a 980×680 window on a
    // 1920×1040 area at the origin, the centre is (959, 519) and the top-left becomes (470, 180).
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

bool AppWindows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        // The role is taken now, while the window is still known; the
        // bookkeeping runs just after the window has gone, so a closing
        // window still counts as open for code in the same turn.
        const bool isMain = watched == m_main.data();
        const bool isOnboarding = watched == m_onboarding.data();
        // key() returns an empty string for a window that is not a meeting window; windowClosed
        // reads an empty id as "no meeting".
        const QString meetingId = m_meetings.key(qobject_cast<QWidget *>(watched));
        // With this object as context, the call is dropped if AppWindows is destroyed first.
        // `watched` is only compared inside it, never dereferenced, because it may already be
        // deleted.
        QTimer::singleShot(0, this, [this, watched, isMain, isOnboarding, meetingId] {
            windowClosed(watched, isMain, isOnboarding, meetingId);
        });
    }
    // The Close event is never consumed; the window still closes as usual.
    return QObject::eventFilter(watched, event);
}

void AppWindows::windowClosed(const QObject *window, bool isMain, bool isOnboarding, const QString &meetingId)
{
    // Only forget the window that closed, not one opened since in its place.
    if (isMain && (m_main.isNull() || m_main.data() == window))
        m_main = nullptr;
    if (isOnboarding) {
        if (m_onboarding.isNull() || m_onboarding.data() == window)
            m_onboarding = nullptr;
        // Closing onboarding in any way counts as finishing it.
        AppSettings::shared().setHasOnboarded(true);
    }
    if (!meetingId.isEmpty()) {
        const QPointer<QWidget> stored = m_meetings.value(meetingId);
        if (stored.isNull() || stored.data() == window)
            m_meetings.remove(meetingId);
    }
    // The policy returns to accessory only when main, onboarding and every meeting window are all
    // gone.
    if (m_main.isNull() && m_onboarding.isNull() && m_meetings.isEmpty())
        setRegular(false);
}

void AppWindows::setRegular(bool regular)
{
    if (m_regular == regular)
        return;
    m_regular = regular;
    Q_EMIT activationPolicyChanged(regular);
}
