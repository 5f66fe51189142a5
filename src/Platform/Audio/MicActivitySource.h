#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// A program that records from the default microphone, as the sound server
// names it.
struct MicRecordingClient
{
    QString applicationName; // "application.name" of its stream's client
    QString processBinary; // "application.process.binary"
    bool operator==(const MicRecordingClient &) const = default;
};

// Who records from the default microphone now. Only other programs' running
// (uncorked) recording streams on the default source count, and only while
// that source is a microphone rather than a sink's monitor.
struct MicActivity
{
    bool connected = false; // the sound server answers
    QString defaultSource; // empty without one
    QList<MicRecordingClient> clients; // in the server's order
    bool inUse() const { return !clients.isEmpty(); }
    bool operator==(const MicActivity &) const = default;
};

// The sound server's view of microphone use, followed through its change
// events (no polling). The server is talked to on a thread of its own; the
// results arrive on the main thread through changed(). Survives a restart
// of the server by connecting again.
class MicActivitySource : public QObject
{
    Q_OBJECT

public:
    // The process-wide instance: PulseAudio unless another was installed
    // before first use (see Platform/Seam.h).
    static MicActivitySource &shared();
    static void install(std::unique_ptr<MicActivitySource> source);

    // Starts following the server; returns at once. Harmless when running.
    virtual void start() = 0;
    // The last state delivered through changed(); nobody records before the
    // first delivery.
    virtual MicActivity current() const = 0;

Q_SIGNALS:
    // Main thread; only when something changed.
    void changed(const MicActivity &activity);

protected:
    explicit MicActivitySource(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
