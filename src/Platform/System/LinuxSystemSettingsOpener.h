#pragma once

#include "Platform/System/SystemSettingsOpener.h"

#include <QList>
#include <QStringList>

// Opens the sound settings (microphone, system audio) or the privacy settings
// (pasting, key listening) of the running desktop through ProcessLauncher, with
// fixed argument lists and never through a shell.
class LinuxSystemSettingsOpener final : public SystemSettingsOpener
{
public:
    struct Command
    {
        QString program;
        QStringList arguments;
        bool operator==(const Command &) const = default;
    };

    void open(SettingsPane pane) override;

    // Programs to try for `pane`, best first, on the desktop named like XDG_CURRENT_DESKTOP.
    static QList<Command> candidates(SettingsPane pane, const QString &desktop);
};
