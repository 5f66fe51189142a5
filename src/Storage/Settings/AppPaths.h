#pragma once

#include <QByteArray>
#include <QString>

// Where the program keeps its files, and the rules those files follow:
// folders are private (0700), files are written atomically and private (0600).
namespace AppPaths {

// ~/.local/share/Talvona, created on first call; a failure to create it is
// ignored (callers then fail to write, which they tolerate).
QString dataDir();
// A file inside dataDir().
QString dataFile(const QString &name);
// A private folder for temporary recordings under the temporary directory.
QString privateTempDir();

// Writes all bytes to `path` through a temporary file and a rename, with
// mode 0600. Returns false when anything failed; the old file then stays.
bool writeFileAtomically(const QString &path, const QByteArray &bytes);

// True when `id` can be used as one file name or URL path segment:
// letters, digits, "-", "_", "." only, and not "." or "..".
bool isSafeSegment(const QString &id);

} // namespace AppPaths
