/*
 * Implements the opener's shared accessor and install hook, defaulting to the Linux opener, plus
 * the pane names used in logs.
 */
#include "Platform/System/SystemSettingsOpener.h"

#include "Platform/Seam.h"
#include "Platform/System/LinuxSystemSettingsOpener.h"

SystemSettingsOpener::~SystemSettingsOpener() = default;

QString SystemSettingsOpener::paneName(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::Microphone:
        return QStringLiteral("microphone");
    case SettingsPane::Accessibility:
        return QStringLiteral("accessibility");
    case SettingsPane::InputMonitoring:
        return QStringLiteral("input-monitoring");
    case SettingsPane::ScreenCapture:
        return QStringLiteral("screen-capture");
    }
    // Reached only for a value outside the enumeration, which gets an empty name.
    return {};
}

SystemSettingsOpener &SystemSettingsOpener::shared()
{
    return Seam<SystemSettingsOpener>::shared<LinuxSystemSettingsOpener>();
}

void SystemSettingsOpener::install(std::unique_ptr<SystemSettingsOpener> opener)
{
    Seam<SystemSettingsOpener>::install(std::move(opener));
}
