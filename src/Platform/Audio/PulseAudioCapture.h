#pragma once

#include "Platform/Audio/AudioCapture.h"

#include <memory>

// AudioCapture on libpulse (PulseAudio, or PipeWire's pulse server).
//
// One context on a main loop thread of its own lives as long as this object
// and is reconnected on demand after the server went away. While every open
// stream reads in large pieces (a call recording), the loop wakes at most once
// per piece's length and takes whatever the server queued meanwhile. The list of sources and
// the default source are cached and kept current through the server's
// subscription events, so a stream starts with a single round trip. Stream
// callbacks run on the mainloop thread.
class PulseAudioCapture : public AudioCapture
{
public:
    // `server` as libpulse takes it ("unix:/path"); empty: the usual lookup
    // (PULSE_SERVER, the user's runtime folder...).
    explicit PulseAudioCapture(const QString &server = QString());
    ~PulseAudioCapture() override;

    bool mayWait() const override { return true; }
    void prewarm() override;
    bool connectServer(QString *why = nullptr) override;
    QList<AudioSource> sources() override;
    QString defaultSourceName() override;
    QString defaultSinkName() override;
    int addDefaultSinkListener(std::function<void()> listener) override;
    void removeDefaultSinkListener(int id) override;
    std::unique_ptr<AudioCaptureStream> openStream(const StreamRequest &request, StreamCallbacks callbacks) override;

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};
