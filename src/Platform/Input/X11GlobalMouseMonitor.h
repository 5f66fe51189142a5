#pragma once

#include "Platform/Input/GlobalMouseMonitor.h"

class QSocketNotifier;
struct _XDisplay;

// XInput2 raw button presses on the root window, read on the main thread from
// a connection of our own that exists only while the monitor runs. Raw events
// reach every listener whatever window has the pointer or a grab.
class X11GlobalMouseMonitor : public GlobalMouseMonitor
{
    Q_OBJECT

public:
    explicit X11GlobalMouseMonitor(QObject *parent = nullptr);
    ~X11GlobalMouseMonitor() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override { return m_display != nullptr; }
    QString unavailableReason() const override { return m_reason; }

private:
    void drain();

    _XDisplay *m_display = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    int m_xiOpcode = -1;
    QString m_reason;
};
