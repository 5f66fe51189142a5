#pragma once

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

class PermissionProbe;

// Whether the desktop lets the program record, paste into other applications
// and listen to global hotkeys, and the actions that send the user to the
// matching desktop settings. Main thread only.
class PermissionManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool micGranted READ micGranted NOTIFY micGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool inputMonitoringGranted READ inputMonitoringGranted NOTIFY inputMonitoringGrantedChanged)

public:
    // All three start false; nothing is checked until refresh().
    explicit PermissionManager(QObject *parent = nullptr);

    bool micGranted() const { return m_micGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool inputMonitoringGranted() const { return m_inputMonitoringGranted; }

    // Re-reads all three states; asks the user nothing and opens nothing. The
    // probe answers from state it keeps current, so this never waits. From the
    // first call on, the manager also refreshes by itself when the probe reports
    // a change (a device came or went, the sound server restarted).
    void refresh();

    // There is no prompt to show on this desktop: checks the microphone again off
    // the main thread and publishes the answer. Touches no other flag and opens nothing.
    QCoro::Task<> requestMicrophone();
    // Opens the matching settings when not granted, then refreshes.
    void requestAccessibility();
    void requestInputMonitoring();

    void openMicSettings();
    void openAccessibilitySettings();
    void openInputMonitoringSettings();

Q_SIGNALS:
    // Sent on every write, also when the value stays the same.
    void micGrantedChanged(bool granted);
    void accessibilityGrantedChanged(bool granted);
    void inputMonitoringGrantedChanged(bool granted);

private:
    void watch(PermissionProbe &probe);
    void setMicGranted(bool granted);
    void setAccessibilityGranted(bool granted);
    void setInputMonitoringGranted(bool granted);

    QPointer<PermissionProbe> m_watched;
    bool m_refreshQueued = false;
    bool m_micGranted = false;
    bool m_accessibilityGranted = false;
    bool m_inputMonitoringGranted = false;
};
