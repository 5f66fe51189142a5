/*
 * Declares the D-Bus notifier, which keeps its own copy of the connection and the service name it
 * calls, and forwards the service's signals through two private slots.
 */
#pragma once

#include "Platform/System/DesktopNotifier.h"

#include <QDBusConnection>

// org.freedesktop.Notifications on a D-Bus connection, by asynchronous calls.
class DBusDesktopNotifier : public DesktopNotifier
{
    Q_OBJECT

public:
    explicit DBusDesktopNotifier(const QDBusConnection &bus = QDBusConnection::sessionBus(),
        const QString &service = QStringLiteral("org.freedesktop.Notifications"), QObject *parent = nullptr);

    void capabilities(std::function<void(std::optional<QStringList>)> done) override;
    void notify(const Message &message, std::function<void(std::optional<uint>)> done) override;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    // The reason is received but not passed on.
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QString m_service;
};
