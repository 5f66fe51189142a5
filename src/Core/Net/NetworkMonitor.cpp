#include "Core/Net/NetworkMonitor.h"

#include "Platform/System/ReachabilitySource.h"

NetworkMonitor &NetworkMonitor::shared()
{
    static NetworkMonitor monitor;
    return monitor;
}

void NetworkMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    ReachabilitySource &source = ReachabilitySource::shared();
    // Queued: an update is handled on the main thread after the code that caused it,
    // wherever the source sent it from.
    connect(&source, &ReachabilitySource::pathUpdated, this, &NetworkMonitor::handlePath, Qt::QueuedConnection);
    source.start();
}

void NetworkMonitor::handlePath(bool usable)
{
    if (!usable) {
        m_wasOnline = false;
        setOnline(false);
        return;
    }
    const bool wasOnline = m_wasOnline;
    m_wasOnline = true;
    setOnline(true);
    // Only a return from an outage drains; the launch sequence drains at start itself.
    if (!wasOnline)
        Q_EMIT restored();
}

void NetworkMonitor::setOnline(bool online)
{
    if (m_isOnline == online)
        return;
    m_isOnline = online;
    Q_EMIT isOnlineChanged(online);
}
