#include "Platform/System/LinuxPermissionProbe.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <pulse/pulseaudio.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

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

// Opens a connection of our own to the X server named by DISPLAY.
class XConnection
{
public:
    XConnection()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~XConnection()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    Display *display() const { return m_display; }

private:
    Display *m_display;
};

} // namespace

LinuxPermissionProbe::LinuxPermissionProbe(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
}

bool LinuxPermissionProbe::microphoneGranted()
{
    PulseSession session(m_timeoutMs);
    if (!session.connect())
        return false;
    struct Query
    {
        bool done = false;
        bool found = false;
    } query;
    pa_operation *op = pa_context_get_source_info_list(
        session.context(),
        [](pa_context *, const pa_source_info *info, int eol, void *data) {
            auto *q = static_cast<Query *>(data);
            if (eol != 0) {
                q->done = true;
                return;
            }
            if (info && info->monitor_of_sink == PA_INVALID_INDEX)
                q->found = true;
        },
        &query);
    return session.finish(op, query.done) && query.found;
}

bool LinuxPermissionProbe::accessibilityGranted()
{
    XConnection x;
    if (!x.display())
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(x.display(), &eventBase, &errorBase, &major, &minor) == True;
}

bool LinuxPermissionProbe::inputMonitoringGranted()
{
    XConnection x;
    if (!x.display())
        return false;
    int opcode = 0, eventBase = 0, errorBase = 0;
    if (!XQueryExtension(x.display(), "XInputExtension", &opcode, &eventBase, &errorBase))
        return false;
    int major = 2, minor = 0;
    return XIQueryVersion(x.display(), &major, &minor) == Success && major >= 2;
}

bool LinuxPermissionProbe::screenCapturePreflight()
{
    PulseSession session(m_timeoutMs);
    return session.connect() && !defaultMonitorSource(session).isEmpty();
}

bool LinuxPermissionProbe::screenCaptureProbe()
{
    PulseSession session(m_timeoutMs);
    if (!session.connect())
        return false;
    const QByteArray monitor = defaultMonitorSource(session);
    return !monitor.isEmpty() && canRecordFrom(session, monitor);
}
