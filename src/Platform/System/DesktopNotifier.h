#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The desktop's notification service (org.freedesktop.Notifications). Every
// call answers later through its callback, on the interface thread, so the
// interface thread never waits for the service.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    struct Message
    {
        QString title; // plain text
        QString body; // plain text, or the server's markup when it reads it
        QString soundName; // a freedesktop sound-theme event; empty for none
        bool defaultAction = false; // a click on the notification reports "default"
    };

    // The process-wide instance (the session bus), unless another was
    // installed before first use (see Platform/Seam.h).
    static DesktopNotifier &shared();
    static void install(std::unique_ptr<DesktopNotifier> notifier);

    // The server's capabilities ("actions", "body-markup", ...); none when
    // no service answers.
    virtual void capabilities(std::function<void(std::optional<QStringList>)> done) = 0;
    // Shows a message; the server's id of it, or none when it failed.
    virtual void notify(const Message &message, std::function<void(std::optional<uint>)> done) = 0;

Q_SIGNALS:
    // The user chose an action (a click is "default") of notification `id`.
    void actionInvoked(uint id, const QString &actionKey);
    void closed(uint id);

protected:
    explicit DesktopNotifier(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
