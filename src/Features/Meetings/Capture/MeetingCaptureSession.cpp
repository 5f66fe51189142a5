/*
 * Records one meeting into a fragmented AAC file. open() resolves the sources, opens the writer,
 * starts the pairer's clock, and opens one or two capture streams and then the writer thread.
 * Capture callbacks push samples into StereoPairer under m_pairMutex. The writer thread wakes
 * every writerIntervalMs, or sooner when the default sink changes. On each pass it follows the new
 * sink if needed and drains the pairer into the encoder. finish() and abort() stop the sink
 * listener, then the writer thread, then the streams, and only then close the writer. m_opMutex
 * keeps these operations from overlapping.
 */
#include "Features/Meetings/Capture/MeetingCaptureSession.h"

#include "Core/Audio/AudioRecorder.h"
#include "Features/Meetings/Capture/M4aRemuxer.h"

#include <QFile>

#include <chrono>
#include <utility>

namespace {

StereoPairer::Settings pairingOf(const MeetingCaptureSession::Config &config)
{
    // Channels and sample rate always come from the config, so the pairer and the writer agree
    // whatever config.pairing holds.
    StereoPairer::Settings s = config.pairing;
    s.channels = config.channels;
    s.sampleRate = config.sampleRate;
    return s;
}

} // namespace

MeetingCaptureSession::MeetingCaptureSession(Config config, Events events)
    : m_config(std::move(config))
    , m_events(std::move(events))
    , m_capture(m_config.capture ? m_config.capture : &AudioCapture::shared())
    , m_pairer(pairingOf(m_config))
{
}

MeetingCaptureSession::~MeetingCaptureSession()
{
    bool running = false;
    {
        // m_running is read under the lock, but finish() is called only after the lock is
        // released: finish() takes the same non-recursive mutex itself.
        std::lock_guard op(m_opMutex);
        running = m_running;
    }
    if (running)
        finish();
}

int64_t MeetingCaptureSession::now() const
{
    // All timestamps come from this one clock, so the pairer's dates and the follow deadline are
    // comparable.
    if (m_config.clockNs)
        return m_config.clockNs();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

float MeetingCaptureSession::level(int channel) const
{
    // A channel outside 0..1 reads as silence instead of indexing past the array.
    return channel >= 0 && channel < 2 ? m_levels[channel].load(std::memory_order_relaxed) : 0.0f;
}

void MeetingCaptureSession::resolveSources()
{
    QString why;
    if (!m_capture->connectServer(&why))
        throw AudioCaptureError(QStringLiteral("звуковой сервер недоступен (%1)").arg(why), -1);
    const QList<AudioSource> sources = m_capture->sources();
    m_micName.clear();
    // The chosen source counts only if it exists and is not a monitor. Otherwise m_micFallback is
    // set and the default source is used. With no micSource the flag is left unchanged.
    if (!m_config.micSource.isEmpty()) {
        for (const AudioSource &s : sources) {
            if (s.name == m_config.micSource && !s.isMonitor)
                m_micName = s.name;
        }
        m_micFallback = m_micName.isEmpty();
    }
    if (m_micName.isEmpty())
        m_micName = m_capture->defaultSourceName();
    if (m_micName.isEmpty())
        throw AudioCaptureError(QStringLiteral("нет микрофона"), -2);
    m_systemName.clear();
    // The system side is looked up only for a two-channel recording. A missing monitor is then an
    // error, like a missing microphone.
    if (m_config.channels == 2) {
        m_systemName = m_capture->defaultMonitorName();
        if (m_systemName.isEmpty())
            throw AudioCaptureError(QStringLiteral("нет источника системного звука"), -2);
    }
}

std::unique_ptr<AudioCaptureStream> MeetingCaptureSession::openSide(int side, const QString &source)
{
    AudioCapture::StreamRequest request;
    request.sourceName = source;
    // The sound server converts each source to the file's rate and to one
    // channel, so both sides arrive in the same units.
    request.sampleRate = m_config.sampleRate;
    request.channels = 1;
    request.fragmentMs = 20;
    request.batchMs = m_config.captureBatchMs;
    request.streamName
        = side == StereoPairer::Mic ? QStringLiteral("Встреча: микрофон") : QStringLiteral("Встреча: системный звук");
    AudioCapture::StreamCallbacks callbacks;
    const auto pairSide = StereoPairer::Side(side);
    // Runs on the sound server's thread. The time is taken before the lock, so waiting for the
    // lock does not shift the piece's date.
    callbacks.onData = [this, pairSide](const float *samples, int frames) {
        const int64_t t = now();
        std::lock_guard lock(m_pairMutex);
        m_pairer.push(pairSide, samples, frames, t);
    };
    // The pairer is told under the lock, and the owner is notified after the lock is released.
    callbacks.onEnded = [this, pairSide](const QString &reason) {
        {
            std::lock_guard lock(m_pairMutex);
            m_pairer.end(pairSide);
        }
        if (m_events.sourceLost)
            m_events.sourceLost(pairSide, reason);
    };
    return m_capture->openStream(request, std::move(callbacks));
}

void MeetingCaptureSession::open()
{
    std::lock_guard op(m_opMutex);
    try {
        resolveSources();
        // An older recording at this path is removed before the writer opens it.
        QFile::remove(m_config.path);
        AacFileWriter::Settings settings;
        settings.sampleRate = m_config.sampleRate;
        settings.channels = m_config.channels;
        settings.bitRates = { m_config.bitRate };
        settings.fragmentSeconds = m_config.fragmentSeconds;
        settings.syncSeconds = m_config.syncSeconds;
        m_writer.open(m_config.path, settings);
        // The pairer gets its start time before any stream opens, so the first push already has a
        // reference.
        m_pairer.begin(now());
        m_streams[StereoPairer::Mic] = openSide(StereoPairer::Mic, m_micName);
        if (m_config.channels == 2)
            m_streams[StereoPairer::System] = openSide(StereoPairer::System, m_systemName);
        // These flags are reset before the thread starts, since an earlier finish() may have left
        // m_stopWriter set.
        m_stopWriter = false;
        m_sinkChanged = false;
        m_running = true;
        if (m_config.channels == 2) {
            // The listener only sets a flag and wakes the writer. Replacing the stream happens on
            // the writer thread.
            m_sinkListener = m_capture->addDefaultSinkListener([this] {
                {
                    std::lock_guard lock(m_wakeMutex);
                    m_sinkChanged = true;
                }
                m_wake.notify_all();
            });
        }
        m_thread = std::thread([this] { writerLoop(); });
    } catch (...) {
        // Undoes whatever part was opened: it stops capture, closes the writer and deletes the
        // file, then the exception is rethrown.
        release(true);
        throw;
    }
}

void MeetingCaptureSession::writerLoop()
{
    // The lock guards only the flags. It is released while following and draining, so the sink
    // listener and stopCapture can set flags in the meantime.
    std::unique_lock lock(m_wakeMutex);
    while (!m_stopWriter) {
        m_wake.wait_for(lock, std::chrono::milliseconds(m_config.writerIntervalMs));
        if (m_stopWriter)
            break;
        const bool follow = std::exchange(m_sinkChanged, false);
        lock.unlock();
        if (follow)
            m_followUntilNs = now() + 5 * int64_t(1000000000);
        if (m_followUntilNs != 0)
            followDefaultSink();
        drain(false);
        lock.lock();
    }
}

void MeetingCaptureSession::followDefaultSink()
{
    // The new sink's monitor may be announced a moment after the sink itself.
    const QString monitor = m_capture->defaultMonitorName();
    if (monitor.isEmpty()) {
        if (now() >= m_followUntilNs)
            m_followUntilNs = 0;
        return;
    }
    m_followUntilNs = 0;
    auto &stream = m_streams[StereoPairer::System];
    // If the same monitor is already being recorded, nothing is replaced.
    if (stream && monitor == systemSourceName())
        return;
    // The old monitor goes first, so that nothing of it arrives once the
    // side starts over.
    if (stream)
        stream->stop();
    stream.reset();
    {
        std::lock_guard lock(m_pairMutex);
        // The pairer restarts the system side before the new stream can push anything.
        m_pairer.restart(StereoPairer::System);
    }
    try {
        // If opening fails, the side is ended and reported lost, and m_systemName keeps the old
        // name.
        stream = openSide(StereoPairer::System, monitor);
    } catch (const std::exception &e) {
        {
            std::lock_guard lock(m_pairMutex);
            m_pairer.end(StereoPairer::System);
        }
        if (m_events.sourceLost)
            m_events.sourceLost(StereoPairer::System, QString::fromUtf8(e.what()));
        return;
    }
    {
        // The name is written under m_nameMutex because systemSourceName() may be called from
        // other threads.
        std::lock_guard lock(m_nameMutex);
        m_systemName = monitor;
    }
    if (m_events.systemSourceChanged)
        m_events.systemSourceChanged(monitor);
}

QString MeetingCaptureSession::systemSourceName() const
{
    std::lock_guard lock(m_nameMutex);
    return m_systemName;
}

void MeetingCaptureSession::drain(bool final)
{
    // The buffer is reused across passes. Only the writer thread touches it, or finish() after the
    // join.
    m_scratch.clear();
    int frames = 0;
    {
        std::lock_guard lock(m_pairMutex);
        frames = m_pairer.take(m_scratch, now(), final);
    }
    if (frames <= 0)
        return;
    const int channels = m_config.channels;
    for (int c = 0; c < channels; ++c) {
        double sum = 0;
        for (int i = 0; i < frames; ++i) {
            // Samples are interleaved: with 2 channels, frame 3 of channel 1 is at index 3 × 2 + 1
            // = 7.
            const double x = m_scratch[size_t(i) * size_t(channels) + size_t(c)];
            sum += x * x;
        }
        m_levels[c].store(AudioRecorder::levelFromMeanSquare(sum / frames), std::memory_order_relaxed);
    }
    // Only the first failure is reported. Later writes are still attempted, and their frames are
    // still counted.
    if (!m_writer.write(m_scratch.data(), frames) && !m_writeFailed) {
        m_writeFailed = true;
        const QString why = m_writer.lastError();
        if (m_events.writeFailed)
            m_events.writeFailed(why);
    }
    m_framesWritten += frames;
}

void MeetingCaptureSession::stopCapture()
{
    // The listener is removed first, so no new wake-up arrives once the writer is joined.
    m_capture->removeDefaultSinkListener(std::exchange(m_sinkListener, 0));
    // The writer thread may be moving a stream: it ends first.
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_wakeMutex);
            m_stopWriter = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // After stop() no callback of a stream runs, so the pairer is ours again.
    for (auto &stream : m_streams) {
        if (stream)
            stream->stop();
        stream.reset();
    }
}

void MeetingCaptureSession::release(bool removeFile)
{
    stopCapture();
    m_writer.finish();
    // release() does not drain: whatever is still queued in the pairer is dropped.
    m_running = false;
    if (removeFile)
        QFile::remove(m_config.path);
}

MeetingCaptureSession::Outcome MeetingCaptureSession::finish()
{
    std::lock_guard op(m_opMutex);
    Outcome out;
    out.path = m_config.path;
    out.channels = m_config.channels;
    stopCapture();
    // The drain runs only while running, so a finish() after abort() or after a failed open()
    // writes nothing.
    if (m_running)
        drain(true);
    out.stats = m_pairer.stats();
    const bool closed = m_writer.finish();
    m_running = false;
    if (!closed)
        out.problem = QStringLiteral("the file could not be completed");
    // The remux runs even when closing failed, and both problems end up joined by "; ".
    const M4aRemuxer::Result remux = M4aRemuxer::toStandard(m_config.path);
    out.standard = remux.ok;
    out.durationSec = remux.durationSec;
    if (!remux.ok)
        out.problem += (out.problem.isEmpty() ? QString() : QStringLiteral("; ")) + remux.error;
    return out;
}

void MeetingCaptureSession::abort()
{
    std::lock_guard op(m_opMutex);
    // After finish() this stops nothing new, but it still deletes the completed file.
    release(true);
}
