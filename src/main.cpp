#include <QApplication>

#include "App/Links/SingleInstance.h"
#include "App/Startup/Application.h"

int main(int argc, char *argv[])
{
    // Before anything else reads argv: a sign-in link carries tokens and is
    // blanked there once read.
    const SingleInstance::LaunchRequest request = SingleInstance::parseArguments(argc, argv);
    QApplication app(argc, argv);

    // One program per user: a later start hands its link to the running one.
    SingleInstance instance;
    switch (instance.claimOrHandOver(request)) {
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::Failed:
        return 1;
    case SingleInstance::Outcome::Primary:
        break;
    }
    return Application::run(app, instance, request.url);
}
