#include "Platform/System/LinuxPermissionProbe.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThreadPool>

#include <pulse/pulseaudio.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace {

// One connection to the sound server driven by a private main loop, so that no
// wait can outlast the deadline.
class PulseSession
{
public:
    explicit PulseSession(int timeoutMs)
        : m_deadline(timeoutMs)
    {
        m_loop = pa_mainloop_new();
        if (m_loop)
            m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Talvona permission probe");
    }

    ~PulseSession()
    {
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    PulseSession(const PulseSession &) = delete;
    PulseSession &operator=(const PulseSession &) = delete;

    pa_context *context() const { return m_context; }

    // Never starts a sound server of its own: a missing one means "not granted".
    bool connect()
    {
        if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        const bool settled = runUntil([this] {
            const pa_context_state_t s = pa_context_get_state(m_context);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        return settled && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    // Iterates the loop until `done` holds; false on time-out, a loop failure or a lost connection.
    bool runUntil(const std::function<bool()> &done)
    {
        while (!done()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
                return false;
            const qint64 leftMs = m_deadline.remainingTime();
            if (leftMs <= 0)
                return false;
            if (pa_mainloop_prepare(m_loop, int(leftMs * 1000)) < 0 || pa_mainloop_poll(m_loop) < 0
                || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    // Waits for an introspection operation; pa_operation may be null when the call failed.
    bool finish(pa_operation *op, const bool &done)
    {
        if (!op)
            return false;
        const bool ok = runUntil([&done] { return done; });
        if (!ok)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        return ok;
    }

private:
    QDeadlineTimer m_deadline;
    pa_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
};

// The name of the default sink's monitor source; empty when there is none.
QByteArray defaultMonitorSource(PulseSession &session)
{
    struct Query
    {
        bool done = false;
        QByteArray value;
    };

    Query server;
    pa_operation *op = pa_context_get_server_info(
        session.context(),
        [](pa_context *, const pa_server_info *info, void *data) {
            auto *q = static_cast<Query *>(data);
            if (info && info->default_sink_name)
                q->value = info->default_sink_name;
            q->done = true;
        },
        &server);
    if (!session.finish(op, server.done) || server.value.isEmpty())
        return {};

    Query sink;
    op = pa_context_get_sink_info_by_name(
        session.context(), server.value.constData(),
        [](pa_context *, const pa_sink_info *info, int eol, void *data) {
            auto *q = static_cast<Query *>(data);
            if (eol != 0) {
                q->done = true;
                return;
            }
            if (info && info->monitor_source_name)
                q->value = info->monitor_source_name;
        },
        &sink);
    if (!session.finish(op, sink.done))
        return {};
    return sink.value;
}

bool canRecordFrom(PulseSession &session, const QByteArray &sourceName)
{
    const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, 8000, 1 };
    pa_stream *stream = pa_stream_new(session.context(), "Talvona permission probe", &spec, nullptr);
    if (!stream)
        return false;
    bool ready = false;
    // Corked and pinned to this source: the probe moves no audio and never lands elsewhere.
    if (pa_stream_connect_record(
            stream, sourceName.constData(), nullptr, pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_DONT_MOVE))
        == 0) {
        const bool settled = session.runUntil([stream] {
            const pa_stream_state_t s = pa_stream_get_state(stream);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        });
        ready = settled && pa_stream_get_state(stream) == PA_STREAM_READY;
        pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);
    return ready;
}

// Reads the two X extensions once, over a connection of our own to DISPLAY.
void readDisplay(bool &xtest, bool &xi2)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    xtest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) == True;
    int opcode = 0;
    if (XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase)) {
        int xiMajor = 2, xiMinor = 0;
        xi2 = XIQueryVersion(display, &xiMajor, &xiMinor) == Success && xiMajor >= 2;
    }
    XCloseDisplay(display);
}

constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 5000;

} // namespace

// The X answers, shared with the pool task that reads them: the probe may be
// gone before a hung X server lets the task finish.
struct LinuxPermissionProbe::DisplayState
{
    std::atomic<bool> xtest { false };
    std::atomic<bool> xi2 { false };
    std::atomic<bool> done { false };
    QMutex ownerLock;
    LinuxPermissionProbe *owner = nullptr;
};

// One sound-server connection on a libpulse thread. Its answers live in atomics
// that any thread may read; everything else is touched on the loop thread only
// (or before it starts and after it stopped).
class LinuxPermissionProbe::SoundWatch
{
public:
    SoundWatch(int timeoutMs, std::function<void()> changed)
        : m_timeoutMs(timeoutMs)
        , m_changed(std::move(changed))
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) {
            m_settled = true;
            return;
        }
        m_api = pa_threaded_mainloop_get_api(m_loop);
        m_timer = m_api->time_new(m_api, at(0), &SoundWatch::onTimer, this);
        pa_threaded_mainloop_set_name(m_loop, "talvona-sound-watch");
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            m_settled = true;
            m_started = false;
        }
    }

    ~SoundWatch()
    {
        if (!m_loop)
            return;
        if (m_started)
            pa_threaded_mainloop_stop(m_loop);
        dropContext();
        if (m_timer)
            m_api->time_free(m_timer);
        pa_threaded_mainloop_free(m_loop);
    }

    SoundWatch(const SoundWatch &) = delete;
    SoundWatch &operator=(const SoundWatch &) = delete;

    bool microphone() const { return m_microphone; }
    bool monitor() const { return m_monitor; }
    bool settled() const { return m_settled; }

private:
    // One timer serves both as the deadline of a connection attempt and as the
    // pause before the next one.
    static void onTimer(pa_mainloop_api *, pa_time_event *, const timeval *, void *data)
    {
        auto *self = static_cast<SoundWatch *>(data);
        if (!self->m_context) {
            self->connect();
            return;
        }
        if (pa_context_get_state(self->m_context) == PA_CONTEXT_READY)
            return;
        // The attempt failed or ran out of time: drop it and try again later.
        self->dropContext();
        self->publish(false, false);
        self->arm(self->m_retryMs);
        self->m_retryMs = std::min(self->m_retryMs * 2, kLongestRetryMs);
    }

    static void onState(pa_context *context, void *data)
    {
        auto *self = static_cast<SoundWatch *>(data);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            self->m_retryMs = kFirstRetryMs;
            self->disarm();
            const auto mask = pa_subscription_mask_t(
                PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation *op = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(op);
            self->query();
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Lost or refused; not dropped from inside its own callback.
            self->publish(false, false);
            self->arm(0);
            break;
        default:
            break;
        }
    }

    static void onEvent(pa_context *, pa_subscription_event_type_t, uint32_t, void *data)
    {
        static_cast<SoundWatch *>(data)->query();
    }

    static void onSource(pa_context *, const pa_source_info *info, int eol, void *data)
    {
        auto *self = static_cast<SoundWatch *>(data);
        if (eol != 0) {
            self->partDone();
            return;
        }
        if (info && info->monitor_of_sink == PA_INVALID_INDEX)
            self->m_foundMicrophone = true;
    }

    static void onServer(pa_context *context, const pa_server_info *info, void *data)
    {
        auto *self = static_cast<SoundWatch *>(data);
        if (info && info->default_sink_name && *info->default_sink_name) {
            if (pa_operation *op
                = pa_context_get_sink_info_by_name(context, info->default_sink_name, &SoundWatch::onSink, self)) {
                pa_operation_unref(op);
                return;
            }
        }
        self->partDone();
    }

    static void onSink(pa_context *, const pa_sink_info *info, int eol, void *data)
    {
        auto *self = static_cast<SoundWatch *>(data);
        if (eol != 0) {
            self->partDone();
            return;
        }
        if (info && info->monitor_source_name && *info->monitor_source_name)
            self->m_foundMonitor = true;
    }

    // Never starts a sound server of its own: a missing one means "not granted".
    void connect()
    {
        m_context = pa_context_new(m_api, "Talvona");
        if (!m_context) {
            publish(false, false);
            arm(m_retryMs);
            return;
        }
        pa_context_set_state_callback(m_context, &SoundWatch::onState, this);
        pa_context_set_subscribe_callback(m_context, &SoundWatch::onEvent, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            arm(0);
            return;
        }
        arm(m_timeoutMs);
    }

    void dropContext()
    {
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
        m_pending = 0;
        m_queryAgain = false;
    }

    // One round lists the sources and looks up the default sink's monitor;
    // events during a round ask for one more round after it.
    void query()
    {
        if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY)
            return;
        if (m_pending > 0) {
            m_queryAgain = true;
            return;
        }
        m_foundMicrophone = false;
        m_foundMonitor = false;
        m_pending = 2;
        if (pa_operation *op = pa_context_get_source_info_list(m_context, &SoundWatch::onSource, this))
            pa_operation_unref(op);
        else
            --m_pending;
        if (pa_operation *op = pa_context_get_server_info(m_context, &SoundWatch::onServer, this))
            pa_operation_unref(op);
        else
            --m_pending;
        if (m_pending == 0)
            publish(false, false);
    }

    void partDone()
    {
        if (m_pending == 0 || --m_pending > 0)
            return;
        publish(m_foundMicrophone, m_foundMonitor);
        if (m_queryAgain) {
            m_queryAgain = false;
            query();
        }
    }

    void publish(bool microphone, bool monitor)
    {
        bool moved = m_microphone.exchange(microphone) != microphone;
        moved = (m_monitor.exchange(monitor) != monitor) || moved;
        moved = !m_settled.exchange(true) || moved;
        if (moved && m_changed)
            m_changed();
    }

    void arm(int ms) { m_api->time_restart(m_timer, at(ms)); }

    // A moment `ms` from now, as the loop's timers take it.
    const timeval *at(int ms)
    {
        pa_gettimeofday(&m_when);
        return pa_timeval_add(&m_when, pa_usec_t(ms) * PA_USEC_PER_MSEC);
    }

    void disarm() { m_api->time_restart(m_timer, nullptr); }

    pa_threaded_mainloop *m_loop = nullptr;
    pa_mainloop_api *m_api = nullptr;
    pa_context *m_context = nullptr;
    pa_time_event *m_timer = nullptr;
    timeval m_when {};
    bool m_started = true;
    int m_timeoutMs;
    int m_retryMs = kFirstRetryMs;
    int m_pending = 0;
    bool m_queryAgain = false;
    bool m_foundMicrophone = false;
    bool m_foundMonitor = false;
    std::atomic<bool> m_microphone { false };
    std::atomic<bool> m_monitor { false };
    std::atomic<bool> m_settled { false };
    std::function<void()> m_changed;
};

LinuxPermissionProbe::LinuxPermissionProbe(int timeoutMs)
    : m_timeoutMs(timeoutMs)
    , m_display(std::make_shared<DisplayState>())
{
    m_display->owner = this;
    QThreadPool::globalInstance()->start([state = m_display] {
        bool xtest = false, xi2 = false;
        readDisplay(xtest, xi2);
        state->xtest = xtest;
        state->xi2 = xi2;
        state->done = true;
        QMutexLocker lock(&state->ownerLock);
        if (state->owner)
            Q_EMIT state->owner->changed();
    });
    m_sound = std::make_unique<SoundWatch>(timeoutMs, [this] { Q_EMIT changed(); });
}

LinuxPermissionProbe::~LinuxPermissionProbe()
{
    m_sound.reset();
    QMutexLocker lock(&m_display->ownerLock);
    m_display->owner = nullptr;
}

bool LinuxPermissionProbe::settled() const { return m_display->done && m_sound->settled(); }

bool LinuxPermissionProbe::microphoneGranted() { return m_sound->microphone(); }

PermissionProbe::Answer LinuxPermissionProbe::microphoneAnswer()
{
    // Settled is published after the answer, so a settled watch has its answer in.
    if (!m_sound->settled())
        return Answer::Unknown;
    return m_sound->microphone() ? Answer::Granted : Answer::Denied;
}

bool LinuxPermissionProbe::accessibilityGranted() { return m_display->xtest; }

bool LinuxPermissionProbe::inputMonitoringGranted() { return m_display->xi2; }

bool LinuxPermissionProbe::screenCapturePreflight() { return m_sound->monitor(); }

bool LinuxPermissionProbe::screenCaptureProbe()
{
    PulseSession session(m_timeoutMs);
    if (!session.connect())
        return false;
    const QByteArray monitor = defaultMonitorSource(session);
    return !monitor.isEmpty() && canRecordFrom(session, monitor);
}
