/*
 * Singleton that rechecks system-audio capture each time the application becomes active. recheck()
 * awaits the off-thread probe and publishes its result. A failure counts only when the check came
 * from activation after the user was sent to settings, and a grant resets the count. m_checking
 * allows one check at a time.
 */
#include "Core/Probes/ScreenRecordingPermissionMonitor.h"

#include "Core/Probes/ScreenRecordingPermission.h"

#include <QGuiApplication>
#include <QPointer>

ScreenRecordingPermissionMonitor &ScreenRecordingPermissionMonitor::shared()
{
    static ScreenRecordingPermissionMonitor monitor;
    return monitor;
}

ScreenRecordingPermissionMonitor::ScreenRecordingPermissionMonitor()
{
    // Without a QGuiApplication no activation rechecks happen; only explicit recheck() calls
    // update the state.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                recheck(true);
        });
    }
    // Starts from the quick check, which asks the user nothing.
    m_isGranted = ScreenRecordingPermission::isGrantedCached();
}

QCoro::Task<> ScreenRecordingPermissionMonitor::recheck(bool triggeredByActivation)
{
    if (m_checking)
        co_return;
    m_checking = true;
    QPointer<ScreenRecordingPermissionMonitor> self(this);
    const bool granted = co_await ScreenRecordingPermission::probeReal();
    if (!self)
        co_return;
    setGranted(granted);
    // Example: the user opens settings, then two activations both fail; the count reaches 2 and
    // needsRelaunch() turns true.
    if (granted)
        setFailedRecheckCount(0);
    else if (m_didOpenSettings && triggeredByActivation)
        setFailedRecheckCount(m_failedRecheckCount + 1);
    m_checking = false;
}

void ScreenRecordingPermissionMonitor::userClickedOpenSettings()
{
    setDidOpenSettings(true);
    ScreenRecordingPermission::openSystemSettings();
}

void ScreenRecordingPermissionMonitor::reset()
{
    setDidOpenSettings(false);
    setFailedRecheckCount(0);
}

void ScreenRecordingPermissionMonitor::setGranted(bool granted)
{
    m_isGranted = granted;
    Q_EMIT isGrantedChanged(granted);
}

void ScreenRecordingPermissionMonitor::setFailedRecheckCount(int count)
{
    m_failedRecheckCount = count;
    Q_EMIT failedRecheckCountChanged(count);
}

void ScreenRecordingPermissionMonitor::setDidOpenSettings(bool opened)
{
    m_didOpenSettings = opened;
    Q_EMIT didOpenSettingsChanged(opened);
}
