/*
 * Picks settings programs for a permission pane from the desktop names in XDG_CURRENT_DESKTOP,
 * then launches the first one that is found on PATH and starts. candidates() only builds the list,
 * ordered best first, and open() walks it. Sound panes always end with the volume-control
 * fallback, while the other panes get a program only on GNOME-like desktops.
 */
#include "Platform/System/LinuxSystemSettingsOpener.h"

#include "Platform/System/ProcessLauncher.h"

#include <QStandardPaths>
#include <QtGlobal>

namespace {

// Screen capture here means recording system audio, so it shares the sound settings with the
// microphone.
bool isSoundPane(SettingsPane pane) { return pane == SettingsPane::Microphone || pane == SettingsPane::ScreenCapture; }

// An empty or unset variable yields no names, so nothing matches. Matching is case-insensitive per
// entry, e.g. "ubuntu:GNOME" matches "gnome".
bool desktopIs(const QString &desktop, QStringView name)
{
    // XDG_CURRENT_DESKTOP is a colon-separated list, e.g. "ubuntu:GNOME".
    const QStringList names = desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QList<LinuxSystemSettingsOpener::Command> LinuxSystemSettingsOpener::candidates(
    SettingsPane pane, const QString &desktop)
{
    const bool gnomeLike
        = desktopIs(desktop, u"GNOME") || desktopIs(desktop, u"Unity") || desktopIs(desktop, u"Budgie");
    const bool kde = desktopIs(desktop, u"KDE");
    QList<Command> list;
    if (isSoundPane(pane)) {
        if (kde)
            list << Command { QStringLiteral("systemsettings"), { QStringLiteral("kcm_pulseaudio") } };
        if (gnomeLike)
            list << Command { QStringLiteral("gnome-control-center"), { QStringLiteral("sound") } };
        // pavucontrol tabs: 3 output devices (where the speakers' monitor is), 4 input devices.
        const QString tab = pane == SettingsPane::Microphone ? QStringLiteral("4") : QStringLiteral("3");
        list << Command { QStringLiteral("pavucontrol"), { QStringLiteral("--tab=") + tab } };
    } else if (gnomeLike) {
        list << Command { QStringLiteral("gnome-control-center"), { QStringLiteral("privacy") } };
    }
    return list;
}

void LinuxSystemSettingsOpener::open(SettingsPane pane)
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    for (const Command &command : candidates(pane, desktop)) {
        const QString path = QStandardPaths::findExecutable(command.program);
        // A program missing from PATH, or one that fails to start, just moves on to the next
        // candidate; an empty list goes straight to the log line.
        if (path.isEmpty())
            continue;
        if (ProcessLauncher::shared().startDetached(path, command.arguments))
            return;
    }
    qInfo("[Talvona] No settings program for %s on this desktop", qPrintable(paneName(pane)));
}
