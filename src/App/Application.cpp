/*
 * Sets the program's name, organisation and version, logs the start, shows a tray icon whose menu
 * offers only a quit action, and runs the event loop until that action ends it.
 */
#include "App/Application.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace Application {

int run(QApplication &app)
{
    app.setApplicationName(QStringLiteral("Talvona"));
    app.setOrganizationName(QStringLiteral("Talvona"));
    app.setApplicationVersion(QStringLiteral(TALVONA_VERSION));
    app.setQuitOnLastWindowClosed(false);
    qInfo("[Talvona] starting %s", TALVONA_VERSION);

    QSystemTrayIcon tray(QIcon::fromTheme(QStringLiteral("audio-input-microphone")));
    QMenu menu;
    menu.addAction(QStringLiteral("Выйти"), &app, &QApplication::quit);
    tray.setContextMenu(&menu);
    tray.setToolTip(QStringLiteral("Talvona"));
    tray.show();
    return app.exec();
}

} // namespace Application
