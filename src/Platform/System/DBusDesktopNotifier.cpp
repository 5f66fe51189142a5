/*
 * Talks to the freedesktop notification service over one D-Bus connection. The constructor
 * subscribes to the service's ActionInvoked and NotificationClosed signals and relays them as
 * actionInvoked() and closed(). capabilities() and notify() send asynchronous method calls and
 * pass the reply, or none, to their callback once a QDBusPendingCallWatcher finishes. When the bus
 * is not connected, both calls answer none at once and the signals stay unsubscribed.
 */
#include "Platform/System/DBusDesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 5000;
constexpr int kServerDecidesExpiry = -1;
} // namespace

DBusDesktopNotifier::DBusDesktopNotifier(const QDBusConnection &bus, const QString &service, QObject *parent)
    : DesktopNotifier(parent)
    , m_bus(bus)
    , m_service(service)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(
        m_service, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(m_service, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

void DBusDesktopNotifier::capabilities(std::function<void(std::optional<QStringList>)> done)
{
    if (!m_bus.isConnected()) {
        done(std::nullopt);
        return;
    }
    const QDBusMessage call
        = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("GetCapabilities"));
    // The watcher is a child of this notifier, so destroying the notifier first discards the
    // watcher and the callback never runs.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher *w) {
        // deleteLater rather than delete, because the watcher is still emitting finished.
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError())
            done(std::nullopt);
        else
            done(reply.value());
    });
}

void DBusDesktopNotifier::notify(const Message &message, std::function<void(std::optional<uint>)> done)
{
    if (!m_bus.isConnected()) {
        done(std::nullopt);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, kPath, kInterface, QStringLiteral("Notify"));
    QStringList actions;
    // Actions are a flat list of key and label pairs; servers report a click on the notification
    // itself as the key "default".
    if (message.defaultAction)
        actions << QStringLiteral("default") << QStringLiteral("Открыть");
    QVariantMap hints;
    if (!message.soundName.isEmpty())
        hints.insert(QStringLiteral("sound-name"), message.soundName);
    // The arguments follow Notify's order: application name, replaces id 0 so that a new
    // notification is made, no icon, summary, body, actions, hints and expiry.
    call << QStringLiteral("Talvona") << uint(0) << QString() << message.title << message.body << actions << hints
         << kServerDecidesExpiry;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            done(std::nullopt);
        else
            done(reply.value());
    });
}

void DBusDesktopNotifier::onActionInvoked(uint id, const QString &actionKey) { Q_EMIT actionInvoked(id, actionKey); }

void DBusDesktopNotifier::onClosed(uint id, uint) { Q_EMIT closed(id); }
