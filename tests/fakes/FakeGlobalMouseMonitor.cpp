/*
 * Records start and stop calls and delivers test-made presses only while started; once set to
 * refuse, start logs the call but stays stopped and reports a reason.
 */
#include "FakeGlobalMouseMonitor.h"

FakeGlobalMouseMonitor::FakeGlobalMouseMonitor(QObject *parent)
    : GlobalMouseMonitor(parent)
{
}

bool FakeGlobalMouseMonitor::start()
{
    m_calls << QStringLiteral("start");
    if (m_refuses)
        return false;
    m_running = true;
    return true;
}

void FakeGlobalMouseMonitor::stop()
{
    m_calls << QStringLiteral("stop");
    m_running = false;
}

QString FakeGlobalMouseMonitor::unavailableReason() const
{
    return m_refuses ? QStringLiteral("refused by the test") : QString();
}

void FakeGlobalMouseMonitor::press(QPoint pos)
{
    if (m_running)
        Q_EMIT pressed(pos);
}
