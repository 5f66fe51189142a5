#pragma once

#include "Platform/Input/GlobalMouseMonitor.h"

#include <QStringList>

// Stands in for the desktop in tests: the test presses the mouse; start and
// stop are recorded as "start;stop;...".
class FakeGlobalMouseMonitor : public GlobalMouseMonitor
{
    Q_OBJECT

public:
    explicit FakeGlobalMouseMonitor(QObject *parent = nullptr);

    bool start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    QString unavailableReason() const override;

    // start() answers false from now on.
    void setRefuses(bool refuses) { m_refuses = refuses; }
    // Delivers a press when running.
    void press(QPoint pos);
    QString calls() const { return m_calls.join(QLatin1Char(';')); }

private:
    bool m_running = false;
    bool m_refuses = false;
    QStringList m_calls;
};
