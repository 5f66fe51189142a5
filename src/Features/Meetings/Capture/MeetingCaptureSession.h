#pragma once

#include "Core/Audio/AacFileWriter.h"
#include "Features/Meetings/Capture/StereoPairer.h"
#include "Platform/Audio/AudioCapture.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The machinery of one meeting recording: the capture streams, the pairing
// of the two sides and the encoder, all off the interface thread.
//
// Threads: open(), finish() and abort() block on the sound server and the
// disk, so they run on worker threads; they exclude each other, and an
// abort() after finish() deletes the finished file. Captured audio arrives
// on the sound server's thread and is only queued there (StereoPairer, under a
// short lock); a writer thread of the session takes it out every
// `writerIntervalMs`, copies it and encodes it outside the lock, so encoding
// never holds up capture. The queue is bounded by the pairer (5 s per side).
//
// In a call recording channel 1 follows the default sink: when it changes
// (a headset plugged in mid-call), the writer thread moves the capture onto
// the new sink's monitor and the gap is filled with silence, so both
// channels stay in step.
//
// The file is written as fragmented MPEG-4 while recording (a crash loses at
// most the last fragment and sync interval) and remuxed into the standard
// layout by finish().
class MeetingCaptureSession
{
public:
    struct Config
    {
        QString path; // the .m4a to write; an existing file is replaced
        int channels = 2; // 2: channel 0 microphone, channel 1 system audio; 1: microphone
        QString micSource; // the chosen microphone; empty or absent: the server's default
        int sampleRate = 16000;
        int64_t bitRate = 64000;
        double fragmentSeconds = 1.0;
        double syncSeconds = 2.0;
        int writerIntervalMs = 50;
        // How long captured audio may wait to be taken over, in one piece per
        // source. A file needs no low latency, and each delivery would wake
        // this process: a source read by a call application comes in pieces
        // of a few ms. Well inside the pairer's lone-side time (0.5 s); the
        // pieces stay small (20 ms), so a piece is dated by its arrival
        // within that much.
        int captureBatchMs = 150;
        AudioCapture *capture = nullptr; // AudioCapture::shared() when null
        std::function<int64_t()> clockNs; // the common clock; the steady clock when empty
        StereoPairer::Settings pairing;
    };

    // Called on the capture or writer thread; must not block. The session
    // logs nothing itself, its owner does, on its own thread. The session
    // logs nothing itself: its owner logs on its own thread.
    struct Events
    {
        std::function<void(int channel, const QString &reason)> sourceLost;
        std::function<void(const QString &why)> writeFailed;
        // Channel 1 follows the new default sink: the source it now records.
        std::function<void(const QString &source)> systemSourceChanged;
    };

    struct Outcome
    {
        QString path;
        bool standard = false; // remuxed into (or already in) the standard layout
        double durationSec = 0;
        int channels = 0;
        QString problem; // for the log: what went wrong while completing
        StereoPairer::Stats stats;
    };

    MeetingCaptureSession(Config config, Events events);
    ~MeetingCaptureSession(); // completes a running recording (finish())

    // Opens the file and the capture. Throws AudioCaptureError or
    // AacFileWriter::Error; after a throw nothing runs and no file is left.
    void open();
    // Ends capture, writes everything still queued (the shorter side padded),
    // closes the file and remuxes it. The file stays even when a step fails.
    Outcome finish();
    // Ends capture, closes the file and deletes it.
    void abort();

    bool running() const { return m_running; }
    QString micSourceName() const { return m_micName; }
    // The chosen microphone was not there; the default input is recorded.
    bool micFallback() const { return m_micFallback; }
    QString systemSourceName() const;
    // Level of the latest written audio per channel, 0 (-60 dBFS) to 1; any thread.
    float level(int channel) const;
    int64_t framesWritten() const { return m_framesWritten; }

private:
    void resolveSources();
    std::unique_ptr<AudioCaptureStream> openSide(int side, const QString &source);
    void writerLoop();
    // Writer thread: moves channel 1 onto the default sink's monitor.
    void followDefaultSink();
    void drain(bool final);
    void stopCapture();
    void release(bool removeFile);
    int64_t now() const;

    Config m_config;
    Events m_events;
    AudioCapture *m_capture = nullptr;
    QString m_micName;
    QString m_systemName; // guarded by m_nameMutex once running
    mutable std::mutex m_nameMutex;

    std::mutex m_opMutex; // one of open(), finish(), abort() at a time
    std::mutex m_pairMutex; // guards m_pairer; held only to queue or copy out
    StereoPairer m_pairer;

    AacFileWriter m_writer; // writer thread while running, then the caller's
    std::vector<float> m_scratch;
    std::unique_ptr<AudioCaptureStream> m_streams[2];
    std::thread m_thread;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_stopWriter = false;
    bool m_sinkChanged = false; // guarded by m_wakeMutex
    int m_sinkListener = 0;
    int64_t m_followUntilNs = 0; // writer thread: still looking for the new sink's monitor until then
    bool m_running = false;
    bool m_writeFailed = false;
    bool m_micFallback = false;
    std::atomic<float> m_levels[2] = { 0.0f, 0.0f };
    std::atomic<int64_t> m_framesWritten { 0 };
};
