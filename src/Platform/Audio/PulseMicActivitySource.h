#pragma once

#include "Platform/Audio/MicActivitySource.h"

#include <memory>

// MicActivitySource on libpulse (PulseAudio, or PipeWire's pulse server).
//
// A context of its own on a pa_threaded_mainloop subscribes to the server,
// source and source-output events and keeps the sources, the default source
// and the recording streams as the server reports them. Each change is
// turned into a MicActivity on that thread and handed to the main thread
// with a queued call, so the main thread never waits for the server. When
// the connection breaks (the server restarted or went away) nobody counts as
// recording and a new connection is tried, after 0.5 s and then less often,
// up to every 8 s.
//
// Not counted: this process's own streams (the program's own recordings are
// told apart by its owner), corked streams, and the level meters of the usual
// mixers, which keep a stream open on every source while they are shown.
class PulseMicActivitySource : public MicActivitySource
{
    Q_OBJECT

public:
    // `server` as libpulse takes it ("unix:/path"); empty: the usual lookup.
    explicit PulseMicActivitySource(const QString &server = QString(), QObject *parent = nullptr);
    ~PulseMicActivitySource() override;

    void start() override;
    MicActivity current() const override { return m_current; }

    struct Watch;

private:
    void deliver(const MicActivity &activity);

    std::unique_ptr<Watch> m_watch;
    MicActivity m_current;
};
