// A stand-in for the desktop portal's Settings interface on the session bus,
// for the appearance tests. Usage: fake_appearance_portal <scheme>
// Prints "ready" once registered; then reads commands on standard input:
//   set <n>   store n and announce the change
//   other     announce a change of some unrelated setting
//   quit
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

// Answers the portal's Settings calls on the exported object. Read serves only the appearance
// color-scheme key, and main emits SettingChanged when a command on standard input asks for it.
class Settings : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // The color-scheme value that Read returns and that `set` replaces; main seeds it from the
    // first argument.
    uint scheme = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        // Any other group or key gets a NotFound error reply, so a client can be tested against a
        // portal that lacks the setting.
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        // Older portals wrap the value twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Settings settings;
    // A missing or non-numeric argument gives 0, since toUInt returns 0 when parsing fails.
    settings.scheme = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUInt() : 0;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the service name is claimed, so a client that sees the name
    // can already call Read. Either failure exits with status 1 before "ready" is printed.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "cannot register on the session bus\n");
        return 1;
    }
    // Standard input is watched from the event loop, so D-Bus calls keep being served between
    // commands.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[128] = {};
        // End of input, as when the pipe is closed, quits the same way `quit` does.
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        const QString command = QString::fromLocal8Bit(line).trimmed();
        // `set 2` stores 2 and emits the change with the value wrapped once, unlike the doubly
        // wrapped reply of Read.
        if (command.startsWith(QLatin1String("set "))) {
            settings.scheme = command.mid(4).toUInt();
            Q_EMIT settings.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                QDBusVariant(QVariant::fromValue(settings.scheme)));
        } else if (command == QLatin1String("other")) {
            // A change in an unrelated group and key, so a client can be checked to ignore it.
            Q_EMIT settings.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("gtk-theme"),
                QDBusVariant(QStringLiteral("Adwaita-dark")));
        } else if (command == QLatin1String("quit")) {
            app.quit();
            return;
        }
        // Every command but `quit` is acknowledged, unknown ones included, so a reader can wait
        // for "ok" before checking what the client did.
        std::printf("ok\n");
        std::fflush(stdout);
    });
    // Printed only after registration succeeded, so a reader of standard output can wait for it
    // before talking to the service.
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "FakeAppearancePortal.moc"
