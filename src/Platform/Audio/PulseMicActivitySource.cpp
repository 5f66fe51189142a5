/*
 * Watches a PulseAudio server on its own threaded mainloop and reports which applications are
 * recording from the default source. Watch owns the loop and one context. When the context is
 * ready, Watch subscribes to server, source and source-output events and runs three initial
 * queries, and it is marked ready only once all three have answered. After that, events re-query
 * single items to keep the source and output maps current. post() rebuilds MicActivity from the
 * maps and, when the result differs from the last one, queues it to the owner's thread, where
 * deliver() emits changed. A lost connection clears the caches and reconnects after a growing
 * delay; nothing connects until start() is called.
 */
#include "Platform/Audio/PulseMicActivitySource.h"

#include <QMetaObject>

#include <pulse/pulseaudio.h>

#include <unistd.h>

#include <algorithm>
#include <map>

namespace {

// The reconnect delay starts here and doubles with each scheduled attempt, up to kLongestRetryMs:
// 500, 1000, 2000, 4000, 8000, 8000 ms. It returns to the first value once a connection finishes
// its initial queries.
constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 8000;

// Mixers that keep a level-meter stream on every source while they show.
constexpr const char *kLevelMeterIds[] = { "org.PulseAudio.pavucontrol", "org.gnome.VolumeControl", "org.kde.kmixd" };

// Results arrive through callbacks, so each operation handle is released at once; a null handle
// from a request that failed is skipped.
void unrefOperation(pa_operation *op)
{
    if (op)
        pa_operation_unref(op);
}

// Returns an empty string when either the property list or the key is missing.
QString prop(const pa_proplist *props, const char *key)
{
    const char *value = props ? pa_proplist_gets(props, key) : nullptr;
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

// Everything here runs with the mainloop's lock held: callbacks on the
// mainloop thread, start() and the destructor after taking it.
struct PulseMicActivitySource::Watch
{
    // A monitor source mirrors a sink, and activity() never treats one as the default microphone.
    struct Source
    {
        QString name;
        bool isMonitor = false;
    };
    // counts is true only for an uncorked stream that is not a known level meter and does not come
    // from this process; only such streams appear as clients.
    struct Output
    {
        uint32_t source = PA_INVALID_INDEX;
        bool counts = false;
        MicRecordingClient client;
    };

    PulseMicActivitySource *owner;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *ctx = nullptr;
    pa_time_event *retry = nullptr;
    QByteArray server;
    int retryMs = kFirstRetryMs;
    // The number of initial queries that still have to answer; ready is set when it reaches zero.
    int pendingInitial = 0;
    bool ready = false;
    // Compared with each stream's process-id property, so this process's own recordings are left
    // out.
    const QString ownPid = QString::number(::getpid());
    QString defaultSource;
    std::map<uint32_t, Source> sources;
    std::map<uint32_t, Output> outputs;
    // The state most recently queued to the main thread, so an unchanged state is not sent again.
    MicActivity posted;

    Watch(PulseMicActivitySource *o, const QString &serverName)
        : owner(o)
        , server(serverName.toUtf8())
    {
        // If the loop cannot be created or started, loop stays null and start() only logs a
        // warning.
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return;
        pa_threaded_mainloop_set_name(loop, "talvona-mic");
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
    }

    ~Watch()
    {
        if (!loop)
            return;
        // Callbacks and the timer are removed under the lock so the loop thread cannot run them
        // halfway through teardown. The lock is released before stop, which waits for the thread
        // to end.
        pa_threaded_mainloop_lock(loop);
        cancelRetry();
        dropContext();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    void dropContext()
    {
        if (!ctx)
            return;
        // Clearing the callbacks first keeps the TERMINATED state of a deliberately dropped
        // context from reaching onContextState and scheduling a retry.
        pa_context_set_state_callback(ctx, nullptr, nullptr);
        pa_context_set_subscribe_callback(ctx, nullptr, nullptr);
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
        ctx = nullptr;
    }

    void cancelRetry()
    {
        if (!retry)
            return;
        pa_threaded_mainloop_get_api(loop)->time_free(retry);
        retry = nullptr;
    }

    // Every attempt starts clean: the old context and all cached state go first. NOAUTOSPAWN means
    // a missing server is waited for by retrying rather than started.
    void connect()
    {
        dropContext();
        forget();
        pa_proplist *props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Talvona");
        ctx = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Talvona", props);
        pa_proplist_free(props);
        if (!ctx) {
            scheduleRetry();
            return;
        }
        pa_context_set_state_callback(ctx, &Watch::onContextState, this);
        // An empty server name passes null, which lets libpulse do its usual lookup.
        if (pa_context_connect(ctx, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr)
            < 0) {
            dropContext();
            scheduleRetry();
        }
    }

    void scheduleRetry()
    {
        // Only one retry timer is ever pending.
        if (retry)
            return;
        timeval tv;
        pa_gettimeofday(&tv);
        pa_timeval_add(&tv, pa_usec_t(retryMs) * PA_USEC_PER_MSEC);
        retryMs = std::min(retryMs * 2, kLongestRetryMs);
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop);
        retry = api->time_new(
            api, &tv,
            [](pa_mainloop_api *a, pa_time_event *e, const timeval *, void *ud) {
                auto *self = static_cast<Watch *>(ud);
                // The one-shot timer is freed and cleared before connect(), so a failing connect
                // can schedule the next attempt.
                a->time_free(e);
                self->retry = nullptr;
                self->connect();
            },
            this);
    }

    void forget()
    {
        ready = false;
        pendingInitial = 0;
        defaultSource.clear();
        sources.clear();
        outputs.clear();
    }

    // Finds the default source's index by name among non-monitor sources. If none matches, for
    // example because the default is a monitor or is not listed yet, the client list stays empty.
    // Otherwise it collects the counting outputs on that index.
    MicActivity activity() const
    {
        MicActivity a;
        a.connected = ready;
        a.defaultSource = defaultSource;
        uint32_t index = PA_INVALID_INDEX;
        for (const auto &[i, s] : sources) {
            if (s.name == defaultSource && !s.isMonitor)
                index = i;
        }
        if (index == PA_INVALID_INDEX)
            return a;
        for (const auto &[i, o] : outputs) {
            if (o.counts && o.source == index)
                a.clients.append(o.client);
        }
        return a;
    }

    // Hands the state to the main thread when it differs from the last one.
    void post()
    {
        // While a context exists but the first replies are incomplete, posting would report a
        // partial picture. With no context, the disconnected state still goes out.
        if (ctx && !ready)
            return; // the first answers are still coming
        const MicActivity a = activity();
        if (a == posted)
            return;
        posted = a;
        // The owner stops this thread before it goes; a call still queued
        // then is dropped with it.
        PulseMicActivitySource *target = owner;
        QMetaObject::invokeMethod(
            owner, [target, a] { target->deliver(a); }, Qt::QueuedConnection);
    }

    void initialDone()
    {
        // After ready, later calls only post. Reaching ready also resets the reconnect delay.
        if (!ready && --pendingInitial <= 0) {
            ready = true;
            retryMs = kFirstRetryMs;
        }
        post();
    }

    void takeOutput(const pa_source_output_info *info)
    {
        Output o;
        o.source = info->source;
        o.client.applicationName = prop(info->proplist, PA_PROP_APPLICATION_NAME);
        o.client.processBinary = prop(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        const QString appId = prop(info->proplist, PA_PROP_APPLICATION_ID);
        const bool meter = std::any_of(std::begin(kLevelMeterIds), std::end(kLevelMeterIds),
            [&](const char *id) { return appId == QLatin1String(id); });
        o.counts = !info->corked && !meter && prop(info->proplist, PA_PROP_APPLICATION_PROCESS_ID) != ownPid;
        outputs[info->index] = o;
    }

    // Callbacks from a dropped context carry the same Watch pointer; comparing c with the current
    // ctx discards them.
    static Watch *of(pa_context *c, void *ud)
    {
        auto *self = static_cast<Watch *>(ud);
        return c == self->ctx ? self : nullptr;
    }

    static void onContextState(pa_context *c, void *ud)
    {
        Watch *self = of(c, ud);
        if (!self)
            return;
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            pa_context_set_subscribe_callback(c, &Watch::onEvent, self);
            unrefOperation(pa_context_subscribe(c,
                pa_subscription_mask_t(
                    PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
                nullptr, nullptr));
            // Three answers are expected: the server info, the end of the source list and the end
            // of the output list. Each of them calls initialDone() once.
            self->pendingInitial = 3;
            unrefOperation(pa_context_get_server_info(c, &Watch::onServer, self));
            unrefOperation(pa_context_get_source_info_list(c, &Watch::onSource, self));
            unrefOperation(pa_context_get_source_output_info_list(c, &Watch::onOutput, self));
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // forget() clears ready and ctx is now null, so post() sends a disconnected state
            // before the retry is scheduled.
            self->dropContext();
            self->forget();
            self->post();
            self->scheduleRetry();
            break;
        default:
            break;
        }
    }

    static void onServer(pa_context *c, const pa_server_info *info, void *ud)
    {
        Watch *self = of(c, ud);
        if (!self)
            return;
        if (info)
            self->defaultSource = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
        self->initialDone();
    }

    static void onSource(pa_context *c, const pa_source_info *info, int eol, void *ud)
    {
        Watch *self = of(c, ud);
        if (!self)
            return;
        if (eol == 0 && info) {
            self->sources[info->index] = { QString::fromUtf8(info->name), info->monitor_of_sink != PA_INVALID_INDEX };
            return;
        }
        // The end-of-list call, including one that reports an error, completes the initial count
        // before ready and only posts afterwards.
        if (!self->ready)
            self->initialDone();
        else
            self->post();
    }

    static void onOutput(pa_context *c, const pa_source_output_info *info, int eol, void *ud)
    {
        Watch *self = of(c, ud);
        if (!self)
            return;
        if (eol == 0 && info) {
            self->takeOutput(info);
            return;
        }
        if (!self->ready)
            self->initialDone();
        else
            self->post();
    }

    // Answers to change events.
    static void onServerChanged(pa_context *c, const pa_server_info *info, void *ud)
    {
        Watch *self = of(c, ud);
        if (!self || !info)
            return;
        self->defaultSource = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
        self->post();
    }

    static void onSourceChanged(pa_context *c, const pa_source_info *info, int eol, void *ud)
    {
        Watch *self = of(c, ud);
        if (self && eol == 0 && info)
            self->sources[info->index] = { QString::fromUtf8(info->name), info->monitor_of_sink != PA_INVALID_INDEX };
        else if (self)
            self->post();
    }

    static void onOutputChanged(pa_context *c, const pa_source_output_info *info, int eol, void *ud)
    {
        Watch *self = of(c, ud);
        if (self && eol == 0 && info)
            self->takeOutput(info);
        else if (self)
            self->post();
    }

    static void onEvent(pa_context *c, pa_subscription_event_type_t type, uint32_t index, void *ud)
    {
        Watch *self = of(c, ud);
        if (!self)
            return;
        // An event combines a facility with a new, change or remove type.
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
        switch (facility) {
        case PA_SUBSCRIPTION_EVENT_SERVER:
            unrefOperation(pa_context_get_server_info(c, &Watch::onServerChanged, self));
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE:
            // A removal carries only the index, so the entry is erased at once. New or changed
            // items are fetched by index and handled by the *Changed callbacks.
            if (removed) {
                self->sources.erase(index);
                self->post();
            } else {
                unrefOperation(pa_context_get_source_info_by_index(c, index, &Watch::onSourceChanged, self));
            }
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
            if (removed) {
                self->outputs.erase(index);
                self->post();
            } else {
                unrefOperation(pa_context_get_source_output_info(c, index, &Watch::onOutputChanged, self));
            }
            break;
        default:
            break;
        }
    }
};

PulseMicActivitySource::PulseMicActivitySource(const QString &server, QObject *parent)
    : MicActivitySource(parent)
    , m_watch(std::make_unique<Watch>(this, server))
{
}

PulseMicActivitySource::~PulseMicActivitySource() = default;

void PulseMicActivitySource::start()
{
    // Without a loop thread, no context is ever made and no activity is reported.
    if (!m_watch->loop) {
        qWarning("[Talvona] microphone activity: no sound-server thread, nobody is seen recording");
        return;
    }
    pa_threaded_mainloop_lock(m_watch->loop);
    // Repeated calls leave a live context or a pending retry alone. The lock is needed because the
    // loop thread uses the same state.
    if (!m_watch->ctx && !m_watch->retry)
        m_watch->connect();
    pa_threaded_mainloop_unlock(m_watch->loop);
}

// Runs on the owner's thread from the queued call in post(), and emits only when the state differs
// from the one last emitted.
void PulseMicActivitySource::deliver(const MicActivity &activity)
{
    if (activity == m_current)
        return;
    m_current = activity;
    Q_EMIT changed(m_current);
}
