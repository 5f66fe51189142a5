/*
 * Lists the sound server's inputs and meters one of them, with every call to the server made on a
 * global thread-pool worker. Each listen() creates a shared Listening record; the stream's data
 * callback writes the level into it through a weak pointer, and a 50 ms timer on the main thread
 * reads that level and emits it. stop() hands the record to another worker, whose end() takes the
 * stream out under the lock and stops it there. A stream that finishes opening after stop() is
 * noticed and ended by the thread that opened it.
 */
#include "UI/Settings/InputLevelProbe.h"

#include "Core/Audio/AudioRecorder.h"
#include "Platform/Audio/AudioCapture.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <mutex>

// Shared by the probe, the starting worker and the stopping worker; each holds a shared_ptr, so
// the record lives until the last of them lets go.
struct InputLevelProbe::Listening
{
    // Written from the stream's data callback and read by level() on the main thread, hence
    // atomic.
    std::atomic<float> level { 0.0f };
    // Guards stopped and stream together, so a stream handed over after stop() is always seen by
    // one side or the other.
    std::mutex lock;
    bool stopped = false;
    std::unique_ptr<AudioCaptureStream> stream;

    // Worker thread; the stream may only be stopped there.
    void end()
    {
        // The stream is moved out under the lock and stopped only after the lock is released, so
        // stop() never runs while the lock is held.
        std::unique_ptr<AudioCaptureStream> gone;
        {
            std::lock_guard guard(lock);
            stopped = true;
            gone = std::move(stream);
        }
        if (gone)
            gone->stop();
        level = 0.0f;
    }
};

InputLevelProbe::InputLevelProbe(QObject *parent)
    : QObject(parent)
{
    // 50 ms gives about 20 level signals a second.
    m_tick.setInterval(50);
    connect(&m_tick, &QTimer::timeout, this, [this] { Q_EMIT levelChanged(level()); });
}

InputLevelProbe::~InputLevelProbe() { stop(); }

void InputLevelProbe::loadInputs(std::function<void(const Inputs &)> done)
{
    QPointer<InputLevelProbe> self(this);
    QThreadPool::globalInstance()->start([self, done = std::move(done)] {
        Inputs inputs;
        for (const AudioRecorder::InputDevice &device : AudioRecorder::availableInputs())
            inputs.append({ device.uniqueID, device.name });
        // Posted to the application object rather than the probe, so the lambda still runs on the
        // main thread if the probe is gone; the QPointer check then skips done.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done, inputs] {
                if (self && done)
                    done(inputs);
            },
            Qt::QueuedConnection);
    });
}

void InputLevelProbe::listen(const QString &uniqueId)
{
    // Ends the previous record first, so at most one measurement is current.
    stop();
    auto listening = std::make_shared<Listening>();
    m_current = listening;
    // The timer runs before the stream opens; until data arrives the emitted level is 0.
    m_tick.start();
    QThreadPool::globalInstance()->start([listening, uniqueId] {
        AudioCapture &capture = AudioCapture::shared();
        if (!capture.connectServer())
            return;
        QString source = uniqueId;
        bool known = false;
        // An id matches only a non-monitor source; an empty id or one no longer offered falls back
        // to the default source, and with no default nothing opens.
        for (const AudioSource &s : capture.sources())
            known |= !s.isMonitor && s.name == source;
        if (!known)
            source = capture.defaultSourceName();
        if (source.isEmpty())
            return;
        AudioCapture::StreamRequest request;
        request.sourceName = source;
        request.sampleRate = AudioRecorder::kSampleRate;
        request.channels = 1;
        request.fragmentMs = 50;
        request.streamName = QStringLiteral("Talvona level meter");
        AudioCapture::StreamCallbacks callbacks;
        std::weak_ptr<Listening> weak = listening;
        // Once every owner has released the record, late callbacks find nothing and do nothing.
        callbacks.onData = [weak](const float *samples, int frames) {
            if (auto alive = weak.lock())
                alive->level = AudioRecorder::levelOf(samples, frames);
        };
        try {
            auto stream = capture.openStream(request, std::move(callbacks));
            std::lock_guard guard(listening->lock);
            // Not stopped yet: the record keeps the stream until a later stop() ends it on a
            // worker.
            if (!listening->stopped) {
                listening->stream = std::move(stream);
                return;
            }
            // Stopped while starting: this thread ends it below.
            listening->stream = std::move(stream);
        } catch (const AudioCaptureError &error) {
            qWarning("[Talvona] level meter: %s", error.what());
            return;
        }
        // Reached only when stop() came first; the record still holds the stream, so end() stops
        // it here.
        listening->end();
    });
}

void InputLevelProbe::stop()
{
    m_tick.stop();
    if (!m_current)
        return;
    // Moving m_current out makes level() return 0 at once, while the stream itself is stopped on a
    // worker.
    std::shared_ptr<Listening> gone = std::move(m_current);
    gone->level = 0.0f;
    QThreadPool::globalInstance()->start([gone] { gone->end(); });
    Q_EMIT levelChanged(0.0f);
}

float InputLevelProbe::level() const { return m_current ? m_current->level.load() : 0.0f; }
