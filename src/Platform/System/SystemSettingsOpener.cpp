#include "Platform/System/SystemSettingsOpener.h"

#include "Platform/System/LinuxSystemSettingsOpener.h"

namespace {
std::unique_ptr<SystemSettingsOpener> &slot()
{
    static std::unique_ptr<SystemSettingsOpener> opener;
    return opener;
}
} // namespace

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
    return {};
}

SystemSettingsOpener &SystemSettingsOpener::shared()
{
    if (!slot())
        slot() = std::make_unique<LinuxSystemSettingsOpener>();
    return *slot();
}

void SystemSettingsOpener::install(std::unique_ptr<SystemSettingsOpener> opener) { slot() = std::move(opener); }
