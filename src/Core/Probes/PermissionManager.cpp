/*
 * Mirrors three permission flags from the shared PermissionProbe. refresh() reads all three at
 * once and, from its first call on, subscribes to the probe's change reports. A burst of reports
 * is folded into one queued refresh on this object's thread. The microphone check runs off the
 * main thread in a coroutine and publishes only if the manager still exists. The accessibility and
 * input-monitoring requests open settings only when not granted, then refresh. Each setter emits
 * its signal on every write.
 */
#include "Core/Probes/PermissionManager.h"

#include "Platform/System/PermissionProbe.h"
#include "Platform/System/SystemSettingsOpener.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

PermissionManager::PermissionManager(QObject *parent)
    : QObject(parent)
{
}

void PermissionManager::refresh()
{
    PermissionProbe &probe = PermissionProbe::shared();
    watch(probe);
    setMicGranted(probe.microphoneGranted());
    setAccessibilityGranted(probe.accessibilityGranted());
    setInputMonitoringGranted(probe.inputMonitoringGranted());
}

void PermissionManager::watch(PermissionProbe &probe)
{
    // Repeated refresh() calls would otherwise stack duplicate connections to the same probe.
    if (m_watched == &probe)
        return;
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    m_watched = &probe;
    // Reports may come from any thread and in bursts: one refresh per burst, here.
    connect(&probe, &PermissionProbe::changed, this, [this] {
        // Only the first report of a burst queues a refresh; the flag clears when that refresh
        // runs, so a later report queues another.
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        // Queued, so the refresh runs in this object's event loop even when the probe reports from
        // another thread.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_refreshQueued = false;
                refresh();
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<> PermissionManager::requestMicrophone()
{
    QPointer<PermissionManager> self(this);
    const bool granted
        = co_await PermissionProbe::runOffMainThread([](PermissionProbe &probe) { return probe.microphoneGranted(); });
    // The manager may be destroyed while the check runs off the main thread; the QPointer is then
    // null and the answer is dropped.
    if (!self)
        co_return;
    self->setMicGranted(granted);
}

void PermissionManager::requestAccessibility()
{
    if (!PermissionProbe::shared().accessibilityGranted())
        openAccessibilitySettings();
    // Re-reads all three flags whether or not settings were opened.
    refresh();
}

void PermissionManager::requestInputMonitoring()
{
    if (!PermissionProbe::shared().inputMonitoringGranted())
        openInputMonitoringSettings();
    refresh();
}

void PermissionManager::openMicSettings() { SystemSettingsOpener::shared().open(SettingsPane::Microphone); }

void PermissionManager::openAccessibilitySettings()
{
    SystemSettingsOpener::shared().open(SettingsPane::Accessibility);
}

void PermissionManager::openInputMonitoringSettings()
{
    SystemSettingsOpener::shared().open(SettingsPane::InputMonitoring);
}

void PermissionManager::setMicGranted(bool granted)
{
    m_micGranted = granted;
    Q_EMIT micGrantedChanged(granted);
}

void PermissionManager::setAccessibilityGranted(bool granted)
{
    m_accessibilityGranted = granted;
    Q_EMIT accessibilityGrantedChanged(granted);
}

void PermissionManager::setInputMonitoringGranted(bool granted)
{
    m_inputMonitoringGranted = granted;
    Q_EMIT inputMonitoringGrantedChanged(granted);
}
