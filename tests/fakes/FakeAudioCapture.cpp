/*
 * Implements the scripted audio server declared in the header. Each call a client makes is
 * appended to a log. openStream either throws as the script fields say or hands back a Stream that
 * adds itself to m_running. Tests then drive the newest or a named running stream through deliver
 * and endStream, which call the stream's callbacks on the test's thread while the recursive mutex
 * is held, so a callback that re-enters this object on that thread, such as calling stop(), does
 * not deadlock. A stream leaves m_running when its holder stops it or when the test ends it, and
 * only the first of these is logged.
 */
#include "FakeAudioCapture.h"

#include <algorithm>

// One opened stream: it keeps its source name, so the owner can look it up, and the callbacks that
// the owner's deliverTo and endStreamOf call.
class FakeAudioCapture::Stream : public AudioCaptureStream
{
public:
    Stream(FakeAudioCapture *owner, const QString &sourceName, StreamCallbacks callbacks)
        : m_owner(owner)
        , m_sourceName(sourceName)
        , m_callbacks(std::move(callbacks))
    {
    }
    // Destroying the stream stops it, so dropping the unique_ptr returned by openStream counts as
    // a stop.
    ~Stream() override { stop(); }

    void stop() override
    {
        std::lock_guard lock(m_owner->m_mutex);
        // A stream already stopped, or already ended by endStreamOf, is no longer in the list, so
        // a second stop logs nothing.
        if (!m_owner->m_running.removeOne(this))
            return;
        m_owner->record(QStringLiteral("stop"));
    }

    FakeAudioCapture *m_owner;
    QString m_sourceName;
    StreamCallbacks m_callbacks;
};

FakeAudioCapture::FakeAudioCapture() = default;

FakeAudioCapture::~FakeAudioCapture()
{
    std::lock_guard lock(m_mutex);
    m_running.clear();
}

AudioSource FakeAudioCapture::source(const QString &name, int rate, int channels, bool monitor)
{
    AudioSource s;
    s.name = name;
    s.description = name + QStringLiteral(" device");
    s.isMonitor = monitor;
    // For example "speakers.monitor" with monitor set gives monitorOfSink "speakers"; chopped(8)
    // drops the 8 characters of ".monitor".
    if (monitor && name.endsWith(QStringLiteral(".monitor")))
        s.monitorOfSink = name.chopped(8);
    s.sampleRate = rate;
    s.channels = channels;
    return s;
}

QString FakeAudioCapture::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log.join(QLatin1Char(';'));
}

void FakeAudioCapture::clearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

void FakeAudioCapture::record(const QString &entry)
{
    std::lock_guard lock(m_mutex);
    m_log.append(entry);
}

// The caller holds m_mutex. The walk goes from the newest stream back, and a null name matches any
// stream, so the forms without a name act on the most recently opened running stream.
FakeAudioCapture::Stream *FakeAudioCapture::find(const QString &sourceName) const
{
    for (qsizetype i = m_running.size() - 1; i >= 0; --i) {
        if (sourceName.isNull() || m_running[i]->m_sourceName == sourceName)
            return m_running[i];
    }
    return nullptr;
}

bool FakeAudioCapture::streaming() const { return streamingFrom(QString()); }

bool FakeAudioCapture::deliver(const float *interleaved, int frames)
{
    return deliverTo(QString(), interleaved, frames);
}

bool FakeAudioCapture::endStream(const QString &reason) { return endStreamOf(QString(), reason); }

bool FakeAudioCapture::streamingFrom(const QString &sourceName) const
{
    std::lock_guard lock(m_mutex);
    return find(sourceName) != nullptr;
}

int FakeAudioCapture::runningStreams() const
{
    std::lock_guard lock(m_mutex);
    return int(m_running.size());
}

bool FakeAudioCapture::deliverTo(const QString &sourceName, const float *interleaved, int frames)
{
    std::lock_guard lock(m_mutex);
    Stream *stream = find(sourceName);
    if (!stream)
        return false;
    if (stream->m_callbacks.onData)
        stream->m_callbacks.onData(interleaved, frames);
    return true;
}

bool FakeAudioCapture::endStreamOf(const QString &sourceName, const QString &reason)
{
    std::lock_guard lock(m_mutex);
    Stream *stream = find(sourceName);
    if (!stream)
        return false;
    // The stream leaves the list but stays owned by whoever holds it; its later stop() or
    // destructor then finds nothing to log.
    m_running.removeOne(stream);
    record(QStringLiteral("ended"));
    if (stream->m_callbacks.onEnded)
        stream->m_callbacks.onEnded(reason);
    return true;
}

void FakeAudioCapture::prewarm() { record(QStringLiteral("prewarm")); }

bool FakeAudioCapture::connectServer(QString *why)
{
    record(QStringLiteral("connect"));
    if (!serverAvailable && why)
        *why = QStringLiteral("Connection refused");
    return serverAvailable;
}

QList<AudioSource> FakeAudioCapture::sources()
{
    std::lock_guard lock(m_mutex);
    return serverAvailable ? sourceList : QList<AudioSource>();
}

QString FakeAudioCapture::defaultSourceName() { return serverAvailable ? defaultSource : QString(); }

QString FakeAudioCapture::defaultSinkName()
{
    std::lock_guard lock(m_mutex);
    return serverAvailable ? defaultSink : QString();
}

std::unique_ptr<AudioCaptureStream> FakeAudioCapture::openStream(
    const StreamRequest &request, StreamCallbacks callbacks)
{
    // The open is logged before any check, so a failed open still appears in the log, as in
    // "open:mic@48000x2".
    record(QStringLiteral("open:%1@%2x%3").arg(request.sourceName).arg(request.sampleRate).arg(request.channels));
    if (!serverAvailable)
        throw AudioCaptureError(QStringLiteral("Connection refused"), 1);
    if (!openError.isEmpty())
        throw AudioCaptureError(openError, 2);
    // The checks run in this order: no server, then openError, then a source in failingSources or,
    // with strictSources, a source absent from sourceList; each case throws with its own code.
    const bool listed = std::any_of(
        sourceList.begin(), sourceList.end(), [&](const AudioSource &s) { return s.name == request.sourceName; });
    if (failingSources.contains(request.sourceName) || (strictSources && !listed))
        throw AudioCaptureError(QStringLiteral("No such entity"), 3);
    std::lock_guard lock(m_mutex);
    auto stream = std::make_unique<Stream>(this, request.sourceName, std::move(callbacks));
    m_running.append(stream.get());
    return stream;
}

int FakeAudioCapture::addDefaultSinkListener(std::function<void()> listener)
{
    std::lock_guard lock(m_mutex);
    // Ids start at 1 and only grow, so a removed id is never handed out again.
    m_sinkListeners.append({ ++m_lastListener, std::move(listener) });
    return m_lastListener;
}

void FakeAudioCapture::removeDefaultSinkListener(int id)
{
    std::lock_guard lock(m_mutex);
    m_sinkListeners.removeIf([id](const auto &l) { return l.first == id; });
}

void FakeAudioCapture::changeDefaultSink(const QString &sink)
{
    std::lock_guard lock(m_mutex);
    defaultSink = sink;
    record(QStringLiteral("default-sink:") + sink);
    // Listeners run on the caller's thread with the lock held; the mutex is recursive, so a
    // listener that reads defaultSinkName on that thread does not block.
    for (const auto &l : m_sinkListeners)
        l.second();
}
