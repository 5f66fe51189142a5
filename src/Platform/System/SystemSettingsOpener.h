#pragma once

#include <QString>

#include <memory>

// The desktop settings page that stands for each privacy permission.
enum class SettingsPane { Microphone, Accessibility, InputMonitoring, ScreenCapture };

// Brings up the desktop's own settings for a permission, when the desktop has a
// settings program for it; otherwise it only logs.
class SystemSettingsOpener
{
public:
    virtual ~SystemSettingsOpener();

    virtual void open(SettingsPane pane) = 0;

    // Stable lower-case name of a pane, for logs and test records.
    static QString paneName(SettingsPane pane);

    // The process-wide opener: the Linux one unless another was installed
    // before first use (see Platform/Seam.h).
    static SystemSettingsOpener &shared();
    static void install(std::unique_ptr<SystemSettingsOpener> opener);
};
