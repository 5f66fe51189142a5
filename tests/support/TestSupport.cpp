/*
 * Gives each test process one private temporary folder, created on the first isolateUserDirs call.
 * Inside it are config, data, cache and tmp folders, and the XDG variables and TMPDIR are pointed
 * at them. Later calls change nothing.
 */
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace testsupport {

namespace {
    std::unique_ptr<QTemporaryDir> &root()
    {
        // A function-local static keeps the folder alive until the process exits, when
        // QTemporaryDir removes it.
        static std::unique_ptr<QTemporaryDir> dir;
        return dir;
    }
} // namespace

void isolateUserDirs()
{
    if (root())
        return;
    root() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/talvona-test-XXXXXX"));
    const QString base = root()->path();
    for (const char *name : { "config", "data", "cache", "tmp" })
        QDir().mkpath(base + QLatin1Char('/') + QLatin1String(name));
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (base + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("TMPDIR", (base + QStringLiteral("/tmp")).toLocal8Bit());
}

QString isolatedRoot() { return root() ? root()->path() : QString(); }

bool haveDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

} // namespace testsupport
