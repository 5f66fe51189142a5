#pragma once

#include <QObject>

// Whether the machine is online. Emits restored() each time the network comes
// back after an outage; the meeting upload queue listens to restart its waiting
// uploads. Main thread only.
class NetworkMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)

public:
    static NetworkMonitor &shared();

    // True until an update says otherwise.
    bool isOnline() const { return m_isOnline; }

    // Starts watching the network path; later calls do nothing.
    void start();

Q_SIGNALS:
    void isOnlineChanged(bool isOnline);
    // Usable again after a path that was not (never at start).
    void restored();

private:
    NetworkMonitor() = default;
    void handlePath(bool usable);
    void setOnline(bool online);

    bool m_isOnline = true;
    bool m_started = false;
    bool m_wasOnline = true;
};
