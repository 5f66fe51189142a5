#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

// Re-checks system-audio capture whenever the application becomes active and
// counts the checks that still fail after the user was sent to the settings, so
// the permission sheet can offer a relaunch. Main thread only.
class ScreenRecordingPermissionMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isGranted READ isGranted NOTIFY isGrantedChanged)
    Q_PROPERTY(int failedRecheckCount READ failedRecheckCount NOTIFY failedRecheckCountChanged)
    Q_PROPERTY(bool didOpenSettings READ didOpenSettings NOTIFY didOpenSettingsChanged)
    Q_PROPERTY(bool needsRelaunch READ needsRelaunch NOTIFY failedRecheckCountChanged)

public:
    static ScreenRecordingPermissionMonitor &shared();

    bool isGranted() const { return m_isGranted; }
    int failedRecheckCount() const { return m_failedRecheckCount; }
    bool didOpenSettings() const { return m_didOpenSettings; }
    // From the second counted failure on: the first may just be the settings still open.
    bool needsRelaunch() const { return m_failedRecheckCount > 1; }

    // Runs the real check unless one is running already, in which case it returns
    // at once. A failure counts only when triggered by activation after the user
    // was sent to the settings.
    QCoro::Task<> recheck(bool triggeredByActivation = false);
    void userClickedOpenSettings();
    // Forgets the trip to the settings and the failures; keeps isGranted.
    void reset();

    // Whether a check is running.
    bool isChecking() const { return m_checking; }

Q_SIGNALS:
    void isGrantedChanged(bool granted);
    void failedRecheckCountChanged(int count);
    void didOpenSettingsChanged(bool opened);

private:
    ScreenRecordingPermissionMonitor();
    void setGranted(bool granted);
    void setFailedRecheckCount(int count);
    void setDidOpenSettings(bool opened);

    bool m_isGranted = false;
    int m_failedRecheckCount = 0;
    bool m_didOpenSettings = false;
    bool m_checking = false;
};
