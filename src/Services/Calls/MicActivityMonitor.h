#pragma once

#include "Platform/Audio/MicActivitySource.h"

#include <QObject>
#include <QStringList>

// Whether another program records from the default microphone right now,
// and which. Follows the sound server's change events (MicActivitySource):
// no timer, no polling. Only the default microphone counts; a program that
// records from another input leaves the flag off, and so does a default
// input that is a sink's monitor, or no input at all. Live from creation.
// Main thread only.
class MicActivityMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool micInUse READ micInUse NOTIFY micInUseChanged)

public:
    // Follows MicActivitySource::shared() unless given another source.
    explicit MicActivityMonitor(MicActivitySource *source = nullptr, QObject *parent = nullptr);

    bool micInUse() const { return m_activity.inUse(); }
    // The recording programs' names as the sound server gives them
    // ("application.name", else the executable), in the server's order.
    QStringList recordingApps() const;
    const MicActivity &activity() const { return m_activity; }

Q_SIGNALS:
    // On every report of the sound server, also when the flag kept its value:
    // subscribers drop repeats themselves.
    void micInUseChanged(bool inUse);

private:
    void refresh(const MicActivity &activity);

    MicActivity m_activity;
};
