/*
 * Keeps the latest MicActivity from a source and re-emits each report as micInUseChanged.
 */
#include "Services/Calls/MicActivityMonitor.h"

MicActivityMonitor::MicActivityMonitor(MicActivitySource *source, QObject *parent)
    : QObject(parent)
{
    MicActivitySource &s = source ? *source : MicActivitySource::shared();
    connect(&s, &MicActivitySource::changed, this, &MicActivityMonitor::refresh);
    // Taken before start, so micInUse answers at once.
    m_activity = s.current();
    s.start();
}

QStringList MicActivityMonitor::recordingApps() const
{
    QStringList names;
    for (const auto &client : m_activity.clients) {
        // applicationName wins over processBinary; a duplicate keeps its first position.
        const QString name = client.applicationName.isEmpty() ? client.processBinary : client.applicationName;
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

void MicActivityMonitor::refresh(const MicActivity &activity)
{
    m_activity = activity;
    Q_EMIT micInUseChanged(m_activity.inUse());
}
