#include "Core/Probes/ScreenRecordingPermission.h"

#include "Core/Lifecycle/DismissModalUI.h"
#include "Platform/System/PermissionProbe.h"
#include "Platform/System/ProcessLauncher.h"
#include "Platform/System/SystemSettingsOpener.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>

bool ScreenRecordingPermission::isGrantedCached() { return PermissionProbe::shared().screenCapturePreflight(); }

bool ScreenRecordingPermission::isGranted() { return isGrantedCached(); }

QCoro::Task<bool> ScreenRecordingPermission::probeReal()
{
    co_return co_await PermissionProbe::runOffMainThread(
        [](PermissionProbe &probe) { return probe.screenCaptureProbe(); });
}

void ScreenRecordingPermission::request()
{
    if (!PermissionProbe::shared().screenCapturePreflight())
        openSystemSettings();
}

void ScreenRecordingPermission::openSystemSettings()
{
    SystemSettingsOpener::shared().open(SettingsPane::ScreenCapture);
}

void ScreenRecordingPermission::relaunchApp()
{
    // Started right away rather than after a pause: the quit below ends our event
    // loop, so a timer of ours could never start it later. "--relaunch" makes the
    // new instance wait until this one has gone. A failed start is only logged;
    // the program still ends.
    ProcessLauncher::shared().startDetached(
        QCoreApplication::applicationFilePath(), { QString::fromLatin1(kRelaunchArgument) });
    dismissModalUIThen([] { ProcessLauncher::shared().quitApplication(); });
}
