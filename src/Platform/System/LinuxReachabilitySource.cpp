#include "Platform/System/LinuxReachabilitySource.h"

#include <QTimer>

void LinuxReachabilitySource::start()
{
    if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance()) {
        qInfo("[Talvona] No network information backend; the network counts as online");
        return;
    }
    QNetworkInformation *info = QNetworkInformation::instance();
    qInfo("[Talvona] Network information from %s", qPrintable(info->backendName()));
    connect(info, &QNetworkInformation::reachabilityChanged, this,
        [this](QNetworkInformation::Reachability r) { Q_EMIT pathUpdated(isUsable(r)); });
    // Like a path monitor, report the state at start; from the event loop, so that
    // start() returns before any update is handled.
    QTimer::singleShot(0, this, [this] {
        if (QNetworkInformation *current = QNetworkInformation::instance())
            Q_EMIT pathUpdated(isUsable(current->reachability()));
    });
}

bool LinuxReachabilitySource::isUsable(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}
