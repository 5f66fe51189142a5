/*
 * Sets the application's identity, keeps the process running with no window open, and runs the
 * delegate's launch sequence. Only after that does it route links and activation requests from
 * later starts to the delegate and enter the event loop.
 */
#include "App/Startup/Application.h"

#include "App/Links/SingleInstance.h"
#include "App/Startup/AppDelegate.h"

#include <QApplication>

namespace Application {

int run(QApplication &app, SingleInstance &instance, const std::optional<QString> &launchUrl)
{
    app.setApplicationName(QStringLiteral("Talvona"));
    app.setOrganizationName(QStringLiteral("Talvona"));
    app.setApplicationVersion(QStringLiteral(TALVONA_VERSION));
    app.setDesktopFileName(QStringLiteral("talvona"));
    // Closing the last window leaves the program in the tray.
    app.setQuitOnLastWindowClosed(false);
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        qWarning("[Talvona] Wayland session: global hotkeys and pasting reach X11 windows only");

    AppDelegate delegate;
    // Exit code 1 when launch fails; per the delegate, the alert has then already been shown.
    if (!delegate.applicationDidFinishLaunching())
        return 1;
    // These connections are made only after launch succeeded, so later starts always reach a
    // delegate that has finished launching.
    QObject::connect(&instance, &SingleInstance::urlReceived, &delegate, &AppDelegate::handleUrl);
    QObject::connect(&instance, &SingleInstance::activationRequested, &delegate, &AppDelegate::handleActivationRequest);
    // The launch link is handled before the event loop starts, but after the launch sequence.
    if (launchUrl)
        delegate.handleUrl(*launchUrl);
    return app.exec();
}

} // namespace Application
