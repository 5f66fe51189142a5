/*
 * Exports itself as the notification service on a private, named session-bus connection. It
 * records each Notify call and emits ActionInvoked for a chosen id and action key.
 */
#include "FakeNotificationServer.h"

#include <QDBusMessage>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(QStringList capabilities, QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notification-server")))
    , m_caps(std::move(capabilities))
{
    // Registration short-circuits: the service name is claimed only if the bus connected and the
    // object was exported.
    m_registered = m_bus.isConnected()
        && m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && m_bus.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    // Without this, a later instance would reuse this named connection, since connectToBus returns
    // an existing connection of the same name.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
}

void FakeNotificationServer::invoke(uint id, const QString &actionKey)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_bus.send(signal);
}

QStringList FakeNotificationServer::GetCapabilities() { return m_caps; }

uint FakeNotificationServer::Notify(const QString &appName, uint, const QString &, const QString &summary,
    const QString &body, const QStringList &actions, const QVariantMap &hints, int)
{
    calls.append({ appName, summary, body, actions, hints });
    // The returned id is the call count, so the first notification gets 1; invoke() takes that id.
    return uint(calls.size());
}

void FakeNotificationServer::CloseNotification(uint) { }

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Talvona tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}
