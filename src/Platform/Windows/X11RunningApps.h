#pragma once

#include "Platform/Windows/RunningApps.h"

#include <thread>

// RunningApps on an X11 desktop with an EWMH window manager: the root
// window's _NET_CLIENT_LIST and _NET_ACTIVE_WINDOW and each window's
// WM_CLASS, read on a thread with an xcb connection of its own (xcb reports
// a vanished window as a reply error, so nothing process-wide is touched).
// Without a display, or on a window manager without EWMH, nothing runs.
class X11RunningApps : public RunningApps
{
    Q_OBJECT

public:
    explicit X11RunningApps(QObject *parent = nullptr);
    ~X11RunningApps() override;

    void start() override;
    RunningAppsState current() const override { return m_current; }

private:
    void run();
    void deliver(const RunningAppsState &state, const QList<AppWindowClass> &launched, bool activated);

    RunningAppsState m_current;
    std::thread m_thread;
    int m_wake[2] = { -1, -1 };
};
