#pragma once

#include <QString>

// Starting the program when the user logs in: a desktop entry in the XDG
// autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
// The entry on disk is the truth; nothing else is kept.
namespace LoginAutostart {

// The entry's path.
QString entryPath();
// True when our entry is there.
bool isEnabled();
// Writes the entry starting `program` (created 0600), or removes it. False,
// with the reason in `error`, when the folder or file cannot be written.
bool setEnabled(bool enabled, const QString &program, QString *error = nullptr);
// The Exec value for a program path: quoted and escaped as desktop entries
// require, so a path with spaces, quotes, "$" or "%" is run as it is.
QString execLine(const QString &program);

} // namespace LoginAutostart
