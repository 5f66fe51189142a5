// A stand-in for a second start of the program: it claims the single-instance
// name exactly as the program does and reports on stdout what happened and
// what it received. A line "quit" on stdin (or its end) makes it exit.
#include "App/Links/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

static void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int main(int argc, char *argv[])
{
    const SingleInstance::LaunchRequest request = SingleInstance::parseArguments(argc, argv);
    QCoreApplication app(argc, argv);
    SingleInstance instance;
    switch (instance.claimOrHandOver(request)) {
    case SingleInstance::Outcome::HandedOver:
        say(QStringLiteral("handed-over"));
        return 0;
    case SingleInstance::Outcome::Failed:
        say(QStringLiteral("failed"));
        return 1;
    case SingleInstance::Outcome::Primary:
        say(QStringLiteral("primary"));
        break;
    }
    if (request.url)
        say(QStringLiteral("own-url ") + *request.url);
    QObject::connect(
        &instance, &SingleInstance::urlReceived, [](const QString &url) { say(QStringLiteral("url ") + url); });
    QObject::connect(&instance, &SingleInstance::activationRequested, [] { say(QStringLiteral("activate")); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0 || QByteArray(buffer, int(n)).contains("quit"))
            app.quit();
    });
    return app.exec();
}
