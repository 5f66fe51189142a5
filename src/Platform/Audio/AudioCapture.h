#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// An input the sound server offers. `name` is the server's stable name of
// the source (what the settings store as the chosen microphone), and
// `description` its human-readable label.
struct AudioSource
{
    QString name;
    QString description;
    bool isMonitor = false; // a sink's monitor: system output, not a microphone
    QString monitorOfSink; // for a monitor, the name of the sink it listens to
    int sampleRate = 0;
    int channels = 0;
};

// Failure of the sound server or of a capture stream.
class AudioCaptureError : public std::runtime_error
{
public:
    AudioCaptureError(const QString &description, int code);
    int code() const { return m_code; }

private:
    int m_code;
};

// One running capture. Destroying it stops it.
class AudioCaptureStream
{
public:
    virtual ~AudioCaptureStream() = default;
    // After stop() returns, no callback of this stream runs or will run.
    virtual void stop() = 0;
};

// Audio input of the sound server: the connection, the list of sources and
// capture streams in 32-bit float. The connection is kept for the life of
// the object so that a stream can start without a handshake.
class AudioCapture
{
public:
    struct StreamRequest
    {
        QString sourceName; // must name an existing source
        int sampleRate = 0;
        int channels = 0;
        int fragmentMs = 10; // how much audio each delivery carries, at most
        QString streamName; // shown by the sound server's tools
        // How long audio may wait before it is handed over, all that came
        // meanwhile in one piece; 0: as soon as it arrives. Waiting saves
        // wakeups where latency does not matter (a call recording's file).
        int batchMs = 0;
    };

    // Both run on the capture thread, never on the caller's thread, and must
    // not block. `onData` gets interleaved float frames in the requested
    // format. `onEnded` runs once when the stream dies on its own (its source
    // vanished, the server went away); never after stop().
    struct StreamCallbacks
    {
        std::function<void(const float *interleaved, int frames)> onData;
        std::function<void(const QString &reason)> onEnded;
    };

    virtual ~AudioCapture() = default;

    // Starts connecting to the sound server in the background; returns at once.
    virtual void prewarm() = 0;
    // Connects (waiting a short while when not yet connected). False when the
    // server cannot be reached; `why` then says what went wrong.
    virtual bool connectServer(QString *why = nullptr) = 0;
    // Sources and the default source as last reported by the server (kept
    // current by its change events). Empty while not connected.
    virtual QList<AudioSource> sources() = 0;
    virtual QString defaultSourceName() = 0;
    // The default sink (where programs play) and the source that monitors it,
    // i.e. what the speakers play. Empty while not connected or when the
    // default sink has no monitor. (Empty in adapters that know no sinks.)
    virtual QString defaultSinkName() { return {}; }
    QString defaultMonitorName();
    // `listener` runs on the capture thread, and must not block, each time the
    // server's default sink changes; defaultSinkName() already gives the new
    // one. Returns an id for removeDefaultSinkListener(), 0 in adapters that
    // know no sinks. After removeDefaultSinkListener() returns the listener
    // no longer runs.
    virtual int addDefaultSinkListener(std::function<void()> listener)
    {
        (void)listener;
        return 0;
    }
    virtual void removeDefaultSinkListener(int id) { (void)id; }
    // True when connectServer() and openStream() may wait on a sound server
    // (up to a few seconds when it hangs); such calls belong off the
    // interface thread. Adapters with nothing behind them answer at once.
    virtual bool mayWait() const { return false; }
    // Starts capture; returns once audio is flowing or throws AudioCaptureError.
    virtual std::unique_ptr<AudioCaptureStream> openStream(const StreamRequest &request, StreamCallbacks callbacks) = 0;

    // The process-wide instance: PulseAudio unless another was installed
    // before first use (see Platform/Seam.h).
    static AudioCapture &shared();
    static void install(std::unique_ptr<AudioCapture> capture);
};
