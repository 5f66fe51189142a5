/*
 * Decides where files go and creates folders with owner-only permissions. dataDir and
 * privateTempDir both go through ensurePrivateDir, which creates and restricts a folder without
 * reporting failure. privateTempDir also checks that the folder is a real directory owned by the
 * current user before using it, and it caches the result. Writes go through QSaveFile, so a reader
 * sees either the old file or the whole new one.
 */
#include "Storage/Settings/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdlib>
#include <unistd.h>

namespace AppPaths {

namespace {
    constexpr QFileDevice::Permissions kPrivateDir
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    // The results of mkpath and setPermissions are ignored; callers find out only when a later
    // write fails.
    QString ensurePrivateDir(const QString &path)
    {
        QDir().mkpath(path);
        QFile::setPermissions(path, kPrivateDir);
        return path;
    }
} // namespace

QString dataDir()
{
    // The folder is created and restricted again on every call, including each dataFile lookup.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return ensurePrivateDir(base + QStringLiteral("/Talvona"));
}

QString dataFile(const QString &name) { return dataDir() + QLatin1Char('/') + name; }

QString privateTempDir()
{
    static QString cached;
    // The cached path is reused only while it still exists as a directory; otherwise the checks
    // run again.
    if (!cached.isEmpty() && QFileInfo(cached).isDir())
        return cached;
    // Per user; a folder that is a link or belongs to someone else is not ours,
    // and then a fresh unique folder is made instead.
    const QString path = QDir::tempPath() + QStringLiteral("/talvona-%1").arg(::getuid());
    ensurePrivateDir(path);
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink() && info.ownerId() == ::getuid()) {
        cached = path;
        return cached;
    }
    QByteArray tmpl = (QDir::tempPath() + QStringLiteral("/talvona-XXXXXX")).toLocal8Bit();
    // mkdtemp replaces the six X characters in place and creates the folder with mode 0700. On
    // failure, cached keeps its previous value.
    if (::mkdtemp(tmpl.data()))
        cached = QString::fromLocal8Bit(tmpl);
    return cached;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The mode is set on the temporary file before writing, so the committed file is private from
    // the start.
    file.setPermissions(kPrivateFile);
    // A short write returns before commit. The QSaveFile then discards its temporary file, and the
    // old file stays.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

bool isSafeSegment(const QString &id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        // Only ASCII is allowed, so accented letters and spaces fail. Names such as "..." or
        // "a..b" pass, since only the exact "." and ".." are refused.
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-'
            || u == '_' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace AppPaths
