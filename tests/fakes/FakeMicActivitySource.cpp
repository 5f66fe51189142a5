/*
 * Holds the current microphone activity and emits changed only when a new value differs. It starts
 * out connected, with default source mic.
 */
#include "FakeMicActivitySource.h"

FakeMicActivitySource::FakeMicActivitySource(QObject *parent)
    : MicActivitySource(parent)
{
    m_current.connected = true;
    m_current.defaultSource = QStringLiteral("mic");
}

void FakeMicActivitySource::set(const MicActivity &activity)
{
    if (activity == m_current)
        return;
    m_current = activity;
    Q_EMIT changed(m_current);
}

void FakeMicActivitySource::setRecording(const QStringList &applicationNames)
{
    MicActivity a = m_current;
    a.clients.clear();
    for (const QString &name : applicationNames)
        a.clients.append({ name, name.toLower() });
    set(a);
}
