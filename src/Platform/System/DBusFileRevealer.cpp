/*
 * Reveals a file by asking the FileManager1 service on D-Bus to show it selected, and falls back
 * to opening the file's folder with the folder opener. Both paths report through done: true when
 * ShowItems answered without error, otherwise the folder opener's result. The fallback runs at
 * once when the bus is not connected, or from the reply watcher when the call fails or passes its
 * four-second timeout.
 */
#include "Platform/System/DBusFileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kInterface = QStringLiteral("org.freedesktop.FileManager1");
constexpr int kCallTimeoutMs = 4000;
} // namespace

DBusFileRevealer::DBusFileRevealer(
    const QDBusConnection &bus, const QString &service, FolderOpener openFolder, QObject *parent)
    : FileRevealer(parent)
    , m_bus(bus)
    , m_service(service)
    , m_openFolder(std::move(openFolder))
{
    if (!m_openFolder)
        m_openFolder = [](const QUrl &folder) { return QDesktopServices::openUrl(folder); };
}

void DBusFileRevealer::reveal(const QString &path, std::function<void(bool)> done)
{
    const QFileInfo info(path);
    const QUrl file = QUrl::fromLocalFile(info.absoluteFilePath());
    const QUrl folder = QUrl::fromLocalFile(info.absolutePath());
    // Captures copies so the fallback can run after reveal() has returned; done may be empty and
    // is then skipped.
    auto fallback = [open = m_openFolder, folder, done] {
        const bool opened = open(folder);
        if (!opened)
            qWarning("[Talvona] FileRevealer: the folder could not be opened either");
        if (done)
            done(opened);
    };
    if (!m_bus.isConnected()) {
        qInfo("[Talvona] FileRevealer: no session bus; opening the folder");
        fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("ShowItems"));
    call << QStringList { file.toString(QUrl::FullyEncoded) } << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [fallback, done](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<> reply = *w;
        if (reply.isError()) {
            qInfo("[Talvona] FileRevealer: no file manager answered (%s); opening the folder",
                qPrintable(reply.error().name()));
            fallback();
            return;
        }
        if (done)
            done(true);
    });
}
