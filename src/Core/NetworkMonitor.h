#pragma once

#include <QObject>

// Whether the machine is online, for the meeting upload queue; restarts the
// queue's waiting uploads each time the network comes back. Main thread only.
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

private:
    NetworkMonitor() = default;
    void handlePath(bool usable);
    void setOnline(bool online);

    bool m_isOnline = true;
    bool m_started = false;
    bool m_wasOnline = true;
};
