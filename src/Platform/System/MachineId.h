#pragma once

#include <QString>
#include <QStringList>

// The system's machine id (systemd / D-Bus), the stable per-installation
// identifier the device hash is made from.
namespace MachineId {

// The first of the id files (/etc/machine-id, then /var/lib/dbus/machine-id)
// that holds something, with the file's trailing line break removed and
// nothing else changed; empty when none is readable.
QString read();

// Tests point read() at fixture files instead; call before the first read().
void setSourcePathsForTesting(const QStringList &paths);

} // namespace MachineId
