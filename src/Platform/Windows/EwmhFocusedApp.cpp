/*
 * Names the application of the focused X11 window. frontmost() reads the active window's class and
 * turns the class and instance into a desktop-entry name through desktopEntryName(), which scans
 * the applications folders with readEntry(). That name is cached per pair. Without a name, it
 * falls back to the process's executable, then its comm name, then the class name.
 */
#include "Platform/Windows/EwmhFocusedApp.h"

#include "Platform/Windows/X11WindowInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace {

// The [Desktop Entry] keys that are kept: Name, the best localized Name, StartupWMClass and
// Hidden.
struct DesktopEntry
{
    QString name;
    QString localName;
    QString wmClass;
    bool hidden = false;
};

// The [Desktop Entry] group's few keys we need; the format is simple enough
// that QSettings (which rewrites keys with brackets) would only get in the way.
DesktopEntry readEntry(const QString &path, const QStringList &localeKeys)
{
    DesktopEntry entry;
    QFile file(path);
    // A file over 1 MiB, or one that cannot be opened, gives an empty entry, which both passes of
    // desktopEntryName() skip.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || file.size() > 1024 * 1024)
        return entry;
    bool inMain = false;
    // Ranks follow localeKeys, most specific first. Starting past the last index lets any
    // localized key win, and a later one replaces it only with a lower rank. With Name[ru_RU] and
    // Name[ru] in the file, in either order, Name[ru_RU] is kept.
    int localeRank = int(localeKeys.size());
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMain = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMain || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines without '=' or with an empty key are skipped.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.wmClass = value;
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value == QLatin1String("true");
        else if (const int rank = int(localeKeys.indexOf(key)); rank >= 0 && rank < localeRank) {
            entry.localName = value;
            localeRank = rank;
        }
    }
    return entry;
}

QString displayName(const DesktopEntry &entry) { return entry.localName.isEmpty() ? entry.name : entry.localName; }

} // namespace

QString EwmhFocusedApp::desktopEntryName(const QString &instance, const QString &className)
{
    const QString lang = QLocale().name(); // e.g. ru_RU
    const QStringList localeKeys { QStringLiteral("Name[%1]").arg(lang),
        QStringLiteral("Name[%1]").arg(lang.section(QLatin1Char('_'), 0, 0)) };
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);

    // First a file named after the class or instance, then any entry that
    // declares the class as its StartupWMClass.
    for (const QString &base : { className, instance, className.toLower(), instance.toLower() }) {
        // An empty name or one with a slash is skipped, so the built path stays inside the
        // applications folder.
        if (base.isEmpty() || base.contains(QLatin1Char('/')))
            continue;
        for (const QString &dir : dirs) {
            const QString path = dir + QLatin1Char('/') + base + QStringLiteral(".desktop");
            if (!QFileInfo::exists(path))
                continue;
            const DesktopEntry entry = readEntry(path, localeKeys);
            if (!entry.hidden && !displayName(entry).isEmpty())
                return displayName(entry);
        }
    }
    // This pass opens every entry file in every folder, so it runs only when no file name matched.
    for (const QString &dir : dirs) {
        const QFileInfoList files = QDir(dir).entryInfoList({ QStringLiteral("*.desktop") }, QDir::Files);
        for (const QFileInfo &file : files) {
            const DesktopEntry entry = readEntry(file.filePath(), localeKeys);
            if (entry.hidden || entry.wmClass.isEmpty())
                continue;
            // The match is exact and case-sensitive, against either the class or the instance.
            if (entry.wmClass == className || entry.wmClass == instance)
                return displayName(entry);
        }
    }
    return QString();
}

FocusedApp::Info EwmhFocusedApp::frontmost()
{
    Info info;
    const unsigned long window = X11WindowInfo::activeWindow();
    if (!window)
        return info;
    const auto cls = X11WindowInfo::windowClass(window);
    if (cls && !cls->className.isEmpty())
        info.bundleId = cls->className;

    if (cls) {
        // Empty results are cached too, so each class and instance pair scans the folders at most
        // once for the life of this object.
        const QString key = cls->className + QLatin1Char('\n') + cls->instance;
        auto it = m_entryNames.find(key);
        if (it == m_entryNames.end())
            it = m_entryNames.insert(key, desktopEntryName(cls->instance, cls->className));
        if (!it->isEmpty()) {
            info.name = *it;
            return info;
        }
    }
    if (const auto pid = X11WindowInfo::windowPid(window)) {
        const QString proc = QStringLiteral("/proc/%1/").arg(*pid);
        // The exe link can be unreadable, e.g. for another user's process; the comm name is then
        // the next try.
        const QString exe = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
        if (!exe.isEmpty()) {
            info.name = QFileInfo(exe).fileName();
            return info;
        }
        QFile comm(proc + QStringLiteral("comm"));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(comm.readAll()).trimmed();
            if (!name.isEmpty()) {
                info.name = name;
                return info;
            }
        }
    }
    // Last resort: the class name, if one was read.
    if (info.bundleId)
        info.name = info.bundleId;
    return info;
}
