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
    setMicGranted(probe.microphoneGranted());
    setAccessibilityGranted(probe.accessibilityGranted());
    setInputMonitoringGranted(probe.inputMonitoringGranted());
}

QCoro::Task<> PermissionManager::requestMicrophone()
{
    QPointer<PermissionManager> self(this);
    const bool granted
        = co_await PermissionProbe::runOffMainThread([](PermissionProbe &probe) { return probe.microphoneGranted(); });
    if (!self)
        co_return;
    self->setMicGranted(granted);
}

void PermissionManager::requestAccessibility()
{
    if (!PermissionProbe::shared().accessibilityGranted())
        openAccessibilitySettings();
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
