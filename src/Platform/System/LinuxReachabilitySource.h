#pragma once

#include "Platform/System/ReachabilitySource.h"

#include <QNetworkInformation>

// Network reachability from Qt's network-information backend (NetworkManager or
// GLib on Linux). Without a backend no update is ever sent, so the network keeps
// counting as online.
class LinuxReachabilitySource final : public ReachabilitySource
{
    Q_OBJECT

public:
    using ReachabilitySource::ReachabilitySource;

    void start() override;

    // Only a path known to be down is unusable: a captive portal or a failed
    // connectivity check ("site", "local") may still reach our backend.
    static bool isUsable(QNetworkInformation::Reachability reachability);
};
