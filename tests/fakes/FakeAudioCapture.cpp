#include "FakeAudioCapture.h"

class FakeAudioCapture::Stream : public AudioCaptureStream
{
public:
    Stream(FakeAudioCapture *owner, StreamCallbacks callbacks)
        : m_owner(owner)
        , m_callbacks(std::move(callbacks))
    {
    }
    ~Stream() override { stop(); }

    void stop() override
    {
        std::lock_guard lock(m_owner->m_mutex);
        if (m_owner->m_current != this)
            return;
        m_owner->m_current = nullptr;
        m_owner->record(QStringLiteral("stop"));
    }

    FakeAudioCapture *m_owner;
    StreamCallbacks m_callbacks;
};

FakeAudioCapture::FakeAudioCapture() = default;

FakeAudioCapture::~FakeAudioCapture()
{
    std::lock_guard lock(m_mutex);
    m_current = nullptr;
}

AudioSource FakeAudioCapture::source(const QString &name, int rate, int channels, bool monitor)
{
    AudioSource s;
    s.name = name;
    s.description = name + QStringLiteral(" device");
    s.isMonitor = monitor;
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

bool FakeAudioCapture::streaming() const
{
    std::lock_guard lock(m_mutex);
    return m_current != nullptr;
}

bool FakeAudioCapture::deliver(const float *interleaved, int frames)
{
    std::lock_guard lock(m_mutex);
    if (!m_current)
        return false;
    if (m_current->m_callbacks.onData)
        m_current->m_callbacks.onData(interleaved, frames);
    return true;
}

bool FakeAudioCapture::endStream(const QString &reason)
{
    std::lock_guard lock(m_mutex);
    if (!m_current)
        return false;
    Stream *stream = m_current;
    m_current = nullptr;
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

QList<AudioSource> FakeAudioCapture::sources() { return serverAvailable ? sourceList : QList<AudioSource>(); }

QString FakeAudioCapture::defaultSourceName() { return serverAvailable ? defaultSource : QString(); }

std::unique_ptr<AudioCaptureStream> FakeAudioCapture::openStream(
    const StreamRequest &request, StreamCallbacks callbacks)
{
    record(QStringLiteral("open:%1@%2x%3").arg(request.sourceName).arg(request.sampleRate).arg(request.channels));
    if (!serverAvailable)
        throw AudioCaptureError(QStringLiteral("Connection refused"), 1);
    if (!openError.isEmpty())
        throw AudioCaptureError(openError, 2);
    std::lock_guard lock(m_mutex);
    auto stream = std::make_unique<Stream>(this, std::move(callbacks));
    m_current = stream.get();
    return stream;
}
