/*
 * Captures audio from PulseAudio on a thread of its own. RestingLoop runs a pa_mainloop behind one
 * recursive mutex and can let the loop sleep between wakeups. Core owns the context on that loop,
 * keeps the cached sources, default source and default sink current from subscription events, and
 * tracks how long open streams let their audio wait. PulseStream opens one record stream and hands
 * its audio to the caller's callbacks. Public methods take the core's lock, and server callbacks
 * run on the loop thread with the same lock held, so shared state is only touched under it.
 */
#include "Platform/Audio/PulseAudioCapture.h"

#include <QDebug>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Wraps a PulseAudio error code into AudioCaptureError, keeping the code and putting the library's
// text into the Russian message.
AudioCaptureError streamError(int code)
{
    return AudioCaptureError(
        QStringLiteral("не удалось начать захват звука (%1)").arg(QString::fromUtf8(pa_strerror(code))), code);
}

// These bound how long connectServer() and a stream start block their caller when the server
// hangs.
constexpr int kConnectTimeoutMs = 3000;
constexpr int kStreamTimeoutMs = 3000;

void unrefOperation(pa_operation *op)
{
    if (op)
        pa_operation_unref(op);
}

AudioSource toSource(const pa_source_info *i)
{
    AudioSource s;
    s.name = QString::fromUtf8(i->name);
    // An empty or missing description falls back to the source's name.
    s.description = i->description && *i->description ? QString::fromUtf8(i->description) : s.name;
    // Any source bound to a sink is a monitor; the sink's name is kept when the server gives one.
    s.isMonitor = i->monitor_of_sink != PA_INVALID_INDEX;
    if (s.isMonitor && i->monitor_of_sink_name)
        s.monitorOfSink = QString::fromUtf8(i->monitor_of_sink_name);
    s.sampleRate = int(i->sample_spec.rate);
    s.channels = int(i->sample_spec.channels);
    return s;
}

// What pa_threaded_mainloop offers (one lock, callbacks on the loop's own
// thread with it held, signal and wait), on a plain pa_mainloop, plus rest:
// while restMs > 0 the loop wakes for the server at most once per rest. A
// source that delivers in many small pieces (as one does while a call
// application reads it with low latency) then costs one wakeup for a batch
// of them: the server queues them meanwhile. Any other thread's use of the
// loop (unlock(), wait()) ends a rest at once, so requests are not delayed.
class RestingLoop
{
public:
    // The eventfd is non-blocking and only counts writes; it is what interrupts a rest.
    RestingLoop()
        : m_loop(pa_mainloop_new())
        , m_kick(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        // Every poll of the loop goes through pollFunc, where the lock is dropped and the rest
        // applied.
        if (m_loop)
            pa_mainloop_set_poll_func(m_loop, &RestingLoop::pollFunc, this);
    }

    // The thread is joined before the loop and the eventfd are freed, since it uses both.
    ~RestingLoop()
    {
        stop();
        if (m_loop)
            pa_mainloop_free(m_loop);
        if (m_kick >= 0)
            ::close(m_kick);
    }

    RestingLoop(const RestingLoop &) = delete;
    RestingLoop &operator=(const RestingLoop &) = delete;

    bool start(const char *name)
    {
        // If pa_mainloop_new or eventfd failed, no thread starts and the caller sees false.
        if (!m_loop || m_kick < 0)
            return false;
        m_thread = std::thread([this, name] {
            pthread_setname_np(pthread_self(), name);
            run();
        });
        m_threadId = m_thread.get_id();
        return true;
    }

    void stop()
    {
        // Never started or already stopped: there is nothing to join.
        if (!m_thread.joinable())
            return;
        // m_quit is set under the lock and the loop is woken so the thread sees it on its next
        // iteration; unlock() also ends any rest.
        lock();
        m_quit = true;
        pa_mainloop_wakeup(m_loop);
        unlock();
        m_thread.join();
    }

    pa_mainloop_api *api() { return pa_mainloop_get_api(m_loop); }

    void lock() { m_mutex.lock(); }

    void unlock()
    {
        m_mutex.unlock();
        // Another thread that lets go of the lock may have queued requests, so the rest ends at
        // once; the loop's own thread needs no kick.
        if (std::this_thread::get_id() != m_threadId)
            kick();
    }

    void signal() { m_cond.notify_all(); }

    // Lock held once, never on the loop's thread.
    void wait()
    {
        // The kick ends any rest, so the loop sends what the caller queued before the caller
        // sleeps.
        kick();
        // The lock must be held only once: condition_variable_any unlocks the recursive mutex a
        // single time, so a second hold would keep the loop thread out and the signal would never
        // come.
        std::unique_lock<std::recursive_mutex> held(m_mutex, std::adopt_lock);
        m_cond.wait(held);
        // release() leaves the lock with the caller instead of unlocking it when held goes away.
        held.release();
    }

    // Lock held.
    void setRestMs(int ms)
    {
        m_restMs = ms;
        // Kicked so a new rest length applies now rather than after the current rest.
        kick();
    }

private:
    using Clock = std::chrono::steady_clock;

    void kick()
    {
        const uint64_t one = 1;
        // Any write makes the eventfd readable; its count is drained in pollFunc.
        [[maybe_unused]] const ssize_t n = ::write(m_kick, &one, sizeof(one));
    }

    void run()
    {
        // The thread holds the lock for its whole life except while pollFunc polls, so callbacks
        // always run with it held.
        std::lock_guard<std::recursive_mutex> held(m_mutex);
        while (!m_quit) {
            // Each iteration blocks; a negative result (quit or error) ends the thread.
            if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0)
                break;
        }
    }

    // Runs on the loop's thread with the lock held; polls without it.
    static int pollFunc(pollfd *fds, unsigned long count, int timeoutMs, void *data)
    {
        auto *self = static_cast<RestingLoop *>(data);
        // Read while the lock, which guards m_restMs, is still held.
        const int restMs = self->m_restMs;
        // Dropped so that other threads can lock the core while the loop waits on the server.
        self->m_mutex.unlock();
        if (restMs > 0) {
            // A rest is measured from the last wakeup, e.g. with a 100 ms rest and the last wakeup
            // 30 ms ago it waits up to 70 ms, polling only the eventfd so a kick ends it early.
            const auto restEnd = self->m_lastWake + std::chrono::milliseconds(restMs);
            const auto now = Clock::now();
            if (restEnd > now) {
                int restFor = int(std::chrono::ceil<std::chrono::milliseconds>(restEnd - now).count());
                // A negative timeout means no timer is due; otherwise the rest never outlasts the
                // next timer, e.g. a timer due in 20 ms cuts a 70 ms rest to 20.
                if (timeoutMs >= 0)
                    restFor = std::min(restFor, timeoutMs);
                pollfd kick { self->m_kick, POLLIN, 0 };
                ::poll(&kick, 1, restFor);
                // The time rested is taken off the loop's own timeout (never below 0), so timers
                // still fire on time.
                if (timeoutMs >= 0) {
                    const auto rested = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - now);
                    timeoutMs = std::max(0, timeoutMs - int(rested.count()));
                }
            }
        }
        // Reading resets the eventfd's count, so kicks already handled do not cut the next rest
        // short.
        uint64_t drained = 0;
        [[maybe_unused]] const ssize_t n = ::read(self->m_kick, &drained, sizeof(drained));
        // The real poll on the server's descriptors, with whatever timeout is left.
        const int ready = ::poll(fds, nfds_t(count), timeoutMs);
        // The next rest is counted from this moment.
        self->m_lastWake = Clock::now();
        // Taken back before returning, since the loop dispatches callbacks next and they expect
        // the lock held.
        self->m_mutex.lock();
        return ready;
    }

    pa_mainloop *m_loop = nullptr;
    int m_kick = -1;
    std::recursive_mutex m_mutex;
    std::condition_variable_any m_cond;
    std::thread m_thread;
    std::thread::id m_threadId;
    bool m_quit = false; // under the lock
    int m_restMs = 0; // under the lock
    Clock::time_point m_lastWake; // the loop's thread only
};

} // namespace

// Everything below is guarded by the mainloop's lock: callbacks run with it
// held on the mainloop thread, callers take it with pa_threaded_mainloop_lock.
struct PulseAudioCapture::Core
{
    // Idle until the first connect; Connecting until both initial queries have answered; Failed
    // after a context error, from which beginConnect() starts over.
    enum class State { Idle, Connecting, Ready, Failed };
    struct Entry
    {
        uint32_t index;
        AudioSource source;
    };

    std::unique_ptr<RestingLoop> loop;
    // One entry per open stream, duplicates kept; the smallest sets the loop's rest.
    std::vector<int> openBatchesMs; // of the streams open now
    pa_context *ctx = nullptr;
    QByteArray server;
    State state = State::Idle;
    // Initial queries still unanswered; the state becomes Ready when this reaches zero.
    int pendingQueries = 0;
    QString lastError;
    std::vector<Entry> entries;
    QString defaultSource;
    QString defaultSink;
    // Called on the loop thread, under the lock, when the default sink changes; ids from
    // lastListenerId start at 1.
    std::vector<std::pair<int, std::function<void()>>> sinkListeners;
    int lastListenerId = 0;

    explicit Core(const QString &serverName)
        : server(serverName.toUtf8())
    {
        loop = std::make_unique<RestingLoop>();
        // If the thread cannot start, loop stays null, and every method of PulseAudioCapture and
        // PulseStream checks for that before it locks.
        if (!loop->start("talvona-audio"))
            loop.reset();
    }

    ~Core()
    {
        if (!loop)
            return;
        loop->lock();
        // The context goes under the lock before the thread stops, so no callback runs on a
        // half-torn core.
        dropContext();
        loop->unlock();
        loop->stop();
        loop.reset();
    }

    void lock() { loop->lock(); }
    void unlock() { loop->unlock(); }
    void signal() { loop->signal(); }

    // Lock held. The loop rests only while every open stream lets its audio
    // wait: a dictation's stream keeps it quick.
    void streamOpened(int batchMs)
    {
        openBatchesMs.push_back(batchMs);
        updateRest();
    }

    void streamClosed(int batchMs)
    {
        // Only one entry of that value is removed, since two streams may share a batch length.
        const auto it = std::find(openBatchesMs.begin(), openBatchesMs.end(), batchMs);
        if (it != openBatchesMs.end())
            openBatchesMs.erase(it);
        updateRest();
    }

    void updateRest()
    {
        const auto least = std::min_element(openBatchesMs.begin(), openBatchesMs.end());
        // E.g. open streams with 0 and 200 ms give a rest of 0; a lone 200 ms stream gives 200; no
        // streams give 0.
        loop->setRestMs(least != openBatchesMs.end() ? *least : 0);
    }

    void dropContext()
    {
        if (!ctx)
            return;
        // Callbacks are cleared before the disconnect, so the old context's end is not reported
        // against the next one; the callbacks also compare their context with ctx.
        pa_context_set_state_callback(ctx, nullptr, nullptr);
        pa_context_set_subscribe_callback(ctx, nullptr, nullptr);
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
        ctx = nullptr;
    }

    // Lock held. Waits on the mainloop's condition until `done` holds or the
    // time is up; a timer event on the loop makes sure the wait wakes.
    template <typename Pred> bool waitUntil(Pred done, int timeoutMs)
    {
        struct Waiter
        {
            RestingLoop *loop;
            bool timedOut = false;
        } waiter { loop.get() };
        pa_mainloop_api *api = loop->api();
        timeval tv;
        pa_gettimeofday(&tv);
        pa_timeval_add(&tv, pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC);
        // The timer wakes the waiter after timeoutMs even when nothing else happens on the loop;
        // it is freed before returning because it points at the Waiter on this stack.
        pa_time_event *timer = api->time_new(
            api, &tv,
            [](pa_mainloop_api *, pa_time_event *, const timeval *, void *ud) {
                auto *w = static_cast<Waiter *>(ud);
                w->timedOut = true;
                w->loop->signal();
            },
            &waiter);
        while (!done() && !waiter.timedOut)
            loop->wait();
        api->time_free(timer);
        // The result is done() itself, so a condition met just as the time ran out still counts.
        return done();
    }

    // Lock held.
    void beginConnect()
    {
        // Already connecting or connected: a second call simply waits on the same attempt.
        if (state == State::Connecting || state == State::Ready)
            return;
        // Coming from Idle or Failed, the old context and everything cached from it are dropped
        // first.
        dropContext();
        entries.clear();
        defaultSource.clear();
        defaultSink.clear();
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Talvona");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "audio-input-microphone");
        ctx = pa_context_new_with_proplist(loop->api(), "Talvona", props);
        pa_proplist_free(props);
        if (!ctx) {
            state = State::Failed;
            lastError = QStringLiteral("не удалось создать подключение к звуковому серверу");
            return;
        }
        pa_context_set_state_callback(ctx, &Core::onContextState, this);
        state = State::Connecting;
        // NOAUTOSPAWN means no server is started when none runs; an empty server name means the
        // default server.
        if (pa_context_connect(ctx, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
            < 0) {
            state = State::Failed;
            lastError = QString::fromUtf8(pa_strerror(pa_context_errno(ctx)));
        }
    }

    void takeServerInfo(const pa_server_info *info)
    {
        defaultSource = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
        const QString sink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
        // Listeners run only when a known sink is replaced, e.g. "" → "a" calls none while "a" →
        // "b" calls each. After a failure has cleared defaultSink, the first report after
        // reconnecting calls none.
        const bool changed = !defaultSink.isEmpty() && sink != defaultSink;
        defaultSink = sink;
        if (changed) {
            for (const auto &listener : sinkListeners)
                listener.second();
        }
    }

    void upsert(uint32_t index, const AudioSource &source)
    {
        // Entries are keyed by the server's index, so a changed source replaces its entry in
        // place.
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.index == index; });
        if (it != entries.end())
            it->source = source;
        else
            entries.push_back({ index, source });
    }

    void initialQueryDone()
    {
        // Ready only once both initial queries have answered; every answer signals, so waiters
        // check again.
        if (state == State::Connecting && --pendingQueries <= 0)
            state = State::Ready;
        signal();
    }

    static void onContextState(pa_context *c, void *ud)
    {
        auto *core = static_cast<Core *>(ud);
        // Events from a context already dropped are ignored; the same check guards every callback
        // below.
        if (c != core->ctx)
            return;
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            // The subscription is set up before the initial queries, so changes that happen during
            // them are not missed.
            pa_context_set_subscribe_callback(c, &Core::onSubscription, core);
            unrefOperation(pa_context_subscribe(c,
                pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr));
            // Two queries, server info and the source list, each call initialQueryDone() once.
            core->pendingQueries = 2;
            unrefOperation(pa_context_get_server_info(c, &Core::onInitialServerInfo, core));
            unrefOperation(pa_context_get_source_info_list(c, &Core::onInitialSource, core));
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // A failure clears the cache, so sources() and the default names read empty, and
            // signals so that a waiting connectServer() returns.
            core->state = State::Failed;
            core->lastError = QString::fromUtf8(pa_strerror(pa_context_errno(c)));
            core->entries.clear();
            core->defaultSource.clear();
            core->defaultSink.clear();
            core->signal();
            break;
        default:
            break;
        }
    }

    static void onInitialServerInfo(pa_context *c, const pa_server_info *info, void *ud)
    {
        auto *core = static_cast<Core *>(ud);
        if (c != core->ctx)
            return;
        if (info)
            core->takeServerInfo(info);
        core->initialQueryDone();
    }

    static void onInitialSource(pa_context *c, const pa_source_info *info, int eol, void *ud)
    {
        auto *core = static_cast<Core *>(ud);
        if (c != core->ctx)
            return;
        // A non-zero eol ends the list, also on error, so the count drops even when listing fails.
        if (eol != 0) {
            core->initialQueryDone();
            return;
        }
        if (info)
            core->upsert(info->index, toSource(info));
    }

    static void onServerChanged(pa_context *c, const pa_server_info *info, void *ud)
    {
        auto *core = static_cast<Core *>(ud);
        if (c == core->ctx && info)
            core->takeServerInfo(info);
    }

    static void onSourceChanged(pa_context *c, const pa_source_info *info, int eol, void *ud)
    {
        auto *core = static_cast<Core *>(ud);
        if (c == core->ctx && eol == 0 && info)
            core->upsert(info->index, toSource(info));
    }

    static void onSubscription(pa_context *c, pa_subscription_event_type_t type, uint32_t index, void *ud)
    {
        auto *core = static_cast<Core *>(ud);
        if (c != core->ctx)
            return;
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE) {
            // A removed source is dropped by index; a new or changed one is queried again and
            // stored by onSourceChanged.
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                auto &e = core->entries;
                e.erase(std::remove_if(e.begin(), e.end(), [&](const Entry &x) { return x.index == index; }), e.end());
            } else {
                unrefOperation(pa_context_get_source_info_by_index(c, index, &Core::onSourceChanged, core));
            }
        } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            // Server events carry changes of the default source and sink; fresh server info
            // updates both and may call the sink listeners.
            unrefOperation(pa_context_get_server_info(c, &Core::onServerChanged, core));
        }
    }
};

namespace {

class PulseStream : public AudioCaptureStream
{
public:
    PulseStream(std::shared_ptr<PulseAudioCapture::Core> core, AudioCapture::StreamCallbacks callbacks)
        : m_core(std::move(core))
        , m_callbacks(std::move(callbacks))
    {
    }

    ~PulseStream() override { stop(); }

    // Lock held. Throws AudioCaptureError; the stream is released on a throw.
    void connect(const AudioCapture::StreamRequest &req)
    {
        pa_sample_spec spec;
        spec.format = PA_SAMPLE_FLOAT32NE;
        // A negative rate becomes 0 and the channel count is clamped to fit a byte.
        // pa_sample_spec_valid then rejects zeros, and the original count is checked again because
        // the clamp would hide an excess.
        spec.rate = uint32_t(std::max(req.sampleRate, 0));
        spec.channels = uint8_t(std::clamp(req.channels, 0, int(PA_CHANNELS_MAX)));
        if (!pa_sample_spec_valid(&spec) || req.channels > int(PA_CHANNELS_MAX))
            throw AudioCaptureError(QStringLiteral("неподдерживаемый формат звука"), PA_ERR_INVALID);
        // Bytes per interleaved frame, e.g. 8 for two float channels.
        m_frameBytes = pa_frame_size(&spec);

        pa_channel_map map;
        const pa_channel_map *mapPtr = pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        const QByteArray name = (req.streamName.isEmpty() ? QStringLiteral("Talvona") : req.streamName).toUtf8();
        m_stream = pa_stream_new(m_core->ctx, name.constData(), &spec, mapPtr);
        if (!m_stream)
            throw streamError(pa_context_errno(m_core->ctx));
        pa_stream_set_state_callback(m_stream, &PulseStream::onState, this);
        pa_stream_set_read_callback(m_stream, &PulseStream::onRead, this);
        // With batching, a read only arms a defer event, which runs once the loop has dispatched
        // every read of that iteration.
        if (req.batchMs > 0) {
            // Handed over once the loop has taken in all that waited: the
            // server's pieces arrive one callback each.
            pa_mainloop_api *api = m_core->loop->api();
            m_handOver = api->defer_new(api, &PulseStream::onHandOver, this);
            // Created disabled; onRead enables it.
            if (m_handOver)
                api->defer_enable(m_handOver, 0);
        }

        // A small fragment makes the first audio arrive within a few
        // milliseconds of the start; the server keeps up to its own maximum
        // buffered should this side fall behind for a moment.
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        // The other fields at -1 are left to the server; fragsize comes from fragmentMs, at least
        // 1 ms, e.g. 10 ms at 48000 Hz stereo is 480 frames × 8 bytes = 3840 bytes.
        attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(std::max(req.fragmentMs, 1)) * PA_USEC_PER_MSEC, &spec));
        // DONT_MOVE: when the chosen source goes away the stream ends instead of
        // being moved silently onto some other input (a monitor, say).
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        const QByteArray source = req.sourceName.toUtf8();
        // An empty source name leaves the choice to the server's default source.
        if (pa_stream_connect_record(m_stream, source.isEmpty() ? nullptr : source.constData(), &attr, flags) < 0) {
            // The error is read before release() drops the stream.
            const int err = pa_context_errno(m_core->ctx);
            release();
            throw streamError(err);
        }
        // Waits, with the lock held, until the server settles the stream or the timeout passes;
        // onState signals on each state change.
        const bool settled = m_core->waitUntil(
            [this] {
                const auto s = pa_stream_get_state(m_stream);
                return s == PA_STREAM_READY || s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED;
            },
            kStreamTimeoutMs);
        if (settled && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
            m_running = true;
            // Only 0 to 1000 ms counts toward the loop's rest, e.g. 5000 becomes 1000.
            m_batchMs = std::clamp(req.batchMs, 0, 1000);
            m_core->streamOpened(m_batchMs);
            // m_counted makes release() uncount the stream exactly once.
            m_counted = true;
            return;
        }
        // Not settled means the time ran out.
        const int err = settled ? pa_context_errno(m_core->ctx) : PA_ERR_TIMEOUT;
        release();
        throw streamError(err);
    }

    void stop() override
    {
        // Without a loop thread no stream ever started, and there is no lock to take.
        if (!m_core->loop)
            return;
        m_core->lock();
        release();
        m_core->unlock();
    }

private:
    // Lock held.
    void release()
    {
        // Cleared first, so onData and onEnded are not called for anything still queued.
        m_running = false;
        if (m_handOver) {
            pa_mainloop_api *api = m_core->loop->api();
            api->defer_free(std::exchange(m_handOver, nullptr));
        }
        if (std::exchange(m_counted, false))
            m_core->streamClosed(m_batchMs);
        if (!m_stream)
            return;
        // The callbacks are removed before the disconnect, so stop() never triggers onEnded.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        const auto state = pa_stream_get_state(m_stream);
        // Only a stream that is still connecting or connected is disconnected; one that already
        // failed or ended just loses its reference.
        if (state == PA_STREAM_READY || state == PA_STREAM_CREATING)
            pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    static void onState(pa_stream *s, void *ud)
    {
        auto *self = static_cast<PulseStream *>(ud);
        const auto state = pa_stream_get_state(s);
        // onEnded runs only for a stream that was running, and only once, since m_running is
        // cleared here; a failure while connect() waits is reported by its throw instead.
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && self->m_running) {
            self->m_running = false;
            const QString reason = QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
            if (self->m_callbacks.onEnded)
                self->m_callbacks.onEnded(reason);
        }
        // Every change signals, which wakes the wait in connect().
        self->m_core->signal();
    }

    static void onRead(pa_stream *s, size_t, void *ud)
    {
        auto *self = static_cast<PulseStream *>(ud);
        // Batched streams leave the reading to onHandOver.
        if (self->m_handOver) {
            self->m_core->loop->api()->defer_enable(self->m_handOver, 1);
            return;
        }
        self->handOver(s);
    }

    static void onHandOver(pa_mainloop_api *api, pa_defer_event *event, void *ud)
    {
        auto *self = static_cast<PulseStream *>(ud);
        // Disabled again so it runs once per batch of reads; a released stream (m_stream null)
        // delivers nothing.
        api->defer_enable(event, 0);
        if (self->m_stream)
            self->handOver(self->m_stream);
    }

    void handOver(pa_stream *s)
    {
        PulseStream *self = this;
        // Everything the server queued goes out as one piece: after a rest of
        // the loop that is many deliveries, and the receiver dates the piece
        // by when it arrives. Peek alone tells when nothing is left (no data
        // and no length); each library call costs a little.
        self->m_batch.clear();
        for (;;) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0)
                break;
            // A hole (data == nullptr) is audio the server lost; it is skipped.
            const size_t samples = bytes / self->m_frameBytes * (self->m_frameBytes / sizeof(float));
            if (data && samples > 0) {
                const auto *from = static_cast<const float *>(data);
                self->m_batch.insert(self->m_batch.end(), from, from + samples);
            }
            // Dropped for holes too, so the next peek moves on.
            pa_stream_drop(s);
        }
        // E.g. 2000 floats × 4 bytes / 8 bytes per frame gives 1000 frames.
        const int frames = int(self->m_batch.size() * sizeof(float) / self->m_frameBytes);
        // onData gets a pointer into m_batch that is valid only during the call; the next delivery
        // overwrites it.
        if (frames > 0 && self->m_running && self->m_callbacks.onData)
            self->m_callbacks.onData(self->m_batch.data(), frames);
    }

    std::shared_ptr<PulseAudioCapture::Core> m_core;
    AudioCapture::StreamCallbacks m_callbacks;
    pa_stream *m_stream = nullptr;
    size_t m_frameBytes = 4;
    bool m_running = false;
    int m_batchMs = 0;
    bool m_counted = false; // among the core's open streams
    std::vector<float> m_batch; // keeps its storage from one delivery to the next
    pa_defer_event *m_handOver = nullptr; // when the stream's audio may wait
};

} // namespace

PulseAudioCapture::PulseAudioCapture(const QString &server)
    : m_core(std::make_shared<Core>(server))
{
}

PulseAudioCapture::~PulseAudioCapture() = default;

void PulseAudioCapture::prewarm()
{
    if (!m_core->loop)
        return;
    m_core->lock();
    // Only Idle or Failed start a connection; an attempt in progress or a live context is left
    // alone.
    if (m_core->state == Core::State::Idle || m_core->state == Core::State::Failed)
        m_core->beginConnect();
    m_core->unlock();
}

bool PulseAudioCapture::connectServer(QString *why)
{
    if (!m_core->loop) {
        if (why)
            *why = QStringLiteral("не удалось запустить поток звука");
        return false;
    }
    m_core->lock();
    // beginConnect() does nothing while connecting or ready, so this call just waits on the
    // current attempt; the wait releases the lock while it sleeps.
    m_core->beginConnect();
    const bool ok = m_core->waitUntil([this] { return m_core->state != Core::State::Connecting; }, kConnectTimeoutMs)
        && m_core->state == Core::State::Ready;
    // Still Connecting after the timeout gives the not-answering message; otherwise the server's
    // last error is given.
    if (!ok && why)
        *why = m_core->state == Core::State::Connecting ? QStringLiteral("звуковой сервер не отвечает")
                                                        : m_core->lastError;
    m_core->unlock();
    return ok;
}

QList<AudioSource> PulseAudioCapture::sources()
{
    QList<AudioSource> out;
    if (!m_core->loop)
        return out;
    m_core->lock();
    // A copy taken under the lock, in the order the sources were first reported.
    for (const auto &e : m_core->entries)
        out.append(e.source);
    m_core->unlock();
    return out;
}

QString PulseAudioCapture::defaultSourceName()
{
    if (!m_core->loop)
        return {};
    m_core->lock();
    const QString name = m_core->defaultSource;
    m_core->unlock();
    return name;
}

QString PulseAudioCapture::defaultSinkName()
{
    if (!m_core->loop)
        return {};
    m_core->lock();
    const QString name = m_core->defaultSink;
    m_core->unlock();
    return name;
}

int PulseAudioCapture::addDefaultSinkListener(std::function<void()> listener)
{
    if (!m_core->loop || !listener)
        return 0;
    m_core->lock();
    // Ids start at 1 so that 0 can mean none; a null listener gets 0 and is not stored.
    const int id = ++m_core->lastListenerId;
    m_core->sinkListeners.emplace_back(id, std::move(listener));
    m_core->unlock();
    return id;
}

void PulseAudioCapture::removeDefaultSinkListener(int id)
{
    if (!m_core->loop || id == 0)
        return;
    m_core->lock();
    auto &l = m_core->sinkListeners;
    l.erase(std::remove_if(l.begin(), l.end(), [id](const auto &x) { return x.first == id; }), l.end());
    m_core->unlock();
}

std::unique_ptr<AudioCaptureStream> PulseAudioCapture::openStream(
    const StreamRequest &request, StreamCallbacks callbacks)
{
    QString why;
    // connectServer() takes and releases the lock itself, so the state is checked again under the
    // lock below, since the server may have gone in between.
    if (!connectServer(&why))
        throw AudioCaptureError(QStringLiteral("звуковой сервер недоступен (%1)").arg(why), PA_ERR_CONNECTIONREFUSED);
    // Made before locking, so on a throw it is destroyed after the catch has released the lock,
    // and its destructor's stop() then takes the lock itself.
    auto stream = std::make_unique<PulseStream>(m_core, std::move(callbacks));
    m_core->lock();
    try {
        if (m_core->state != Core::State::Ready)
            throw streamError(PA_ERR_CONNECTIONTERMINATED);
        stream->connect(request);
    } catch (...) {
        m_core->unlock();
        throw;
    }
    m_core->unlock();
    return stream;
}
