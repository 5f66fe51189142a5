/*
 * Manages the login autostart desktop entry. entryPath() resolves the file, isEnabled() only tests
 * that it exists, and setEnabled() writes or deletes it, building the Exec value with execLine().
 */
#include "Platform/System/LoginAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace LoginAutostart {

QString entryPath()
{
    // E.g. XDG_CONFIG_HOME="cfg" is relative, so the entry goes to ~/.config/autostart/.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base-directory rules: a relative value is ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/talvona.desktop");
}

bool isEnabled() { return QFile::exists(entryPath()); }

QString execLine(const QString &program)
{
    // Inside double quotes, ", `, $ and \ take a backslash; then the whole
    // value is escaped once more as a desktop-entry string (\ doubled), and a
    // literal % is written %%.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Quoting comes before the backslash doubling below, so the escapes just added are doubled
    // too: /a/$x becomes "/a/\$x" and then "/a/\\$x".
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

bool setEnabled(bool enabled, const QString &program, QString *error)
{
    const QString path = entryPath();
    if (!enabled) {
        // An entry that is already absent counts as success, so disabling twice is harmless.
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = QStringLiteral("cannot remove %1").arg(path);
        return false;
    }
    // A line break would end the Exec line and start a new key, so such a path is refused before
    // any folder or file is touched.
    if (program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r'))) {
        if (error)
            *error = QStringLiteral("the program path holds a line break");
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the entry only on commit(), so a failed
    // write leaves any earlier entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Talvona\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execLine(program));
    file.write(text.toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace LoginAutostart
