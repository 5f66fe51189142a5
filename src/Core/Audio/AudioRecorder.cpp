#include "Core/Audio/AudioRecorder.h"

#include "Core/Audio/AacFileWriter.h"
#include "Platform/Audio/AudioCapture.h"
#include "Storage/Settings/AppPaths.h"
#include "Storage/Settings/UserDefaults.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kMicUniqueIDKey = QStringLiteral("micUniqueID");

// Creates the file only when nothing (not even a dangling link) has the name.
void claimFile(const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        throw AacFileWriter::Error(
            QStringLiteral("не удалось создать файл записи (%1)").arg(QString::fromLocal8Bit(std::strerror(err))),
            -err);
    }
    ::close(fd);
}

} // namespace

// How capture threads and opening jobs reach the recorder: posts go out only
// while `recorder` is set, under the lock, so none reaches a destroyed one.
// `openers` counts the opening jobs still running; the recorder's destructor
// waits for them, since they use its capture.
struct AudioRecorder::Owner
{
    QMutex lock;
    QWaitCondition idle;
    AudioRecorder *recorder = nullptr;
    int openers = 0;

    template <typename F> void post(F call)
    {
        QMutexLocker locked(&lock);
        if (recorder)
            QMetaObject::invokeMethod(
                recorder, [target = recorder, call = std::move(call)] { call(target); }, Qt::QueuedConnection);
    }
};

// What the capture thread works on during one recording. Only the capture
// thread touches it while the stream runs; the main thread takes over after
// the stream has stopped (stop() waits for any callback in progress).
struct AudioRecorder::Session
{
    std::shared_ptr<Owner> owner;
    quint64 generation = 0;
    AacFileWriter writer;
    SwrContext *swr = nullptr;
    int inChannels = 1;
    std::vector<float> out;
    double levelSum = 0.0;
    int levelFrames = 0;
    bool finished = false;

    ~Session() { finish(); }

    void postLevel(float value)
    {
        const quint64 gen = generation;
        owner->post([gen, value](AudioRecorder *r) { r->applyLevel(gen, value); });
    }

    void convertAndWrite(const float *in, int frames)
    {
        const int capacity = swr_get_out_samples(swr, frames);
        if (capacity <= 0)
            return;
        if (out.size() < size_t(capacity))
            out.resize(size_t(capacity));
        auto *outPtr = reinterpret_cast<uint8_t *>(out.data());
        const auto *inPtr = reinterpret_cast<const uint8_t *>(in);
        const int produced = swr_convert(swr, &outPtr, capacity, in ? &inPtr : nullptr, in ? frames : 0);
        // A failed conversion or write loses this piece; the recording goes on.
        if (produced > 0)
            writer.write(out.data(), produced);
    }

    // Capture thread.
    void process(const float *interleaved, int frames)
    {
        if (finished)
            return;
        for (int i = 0; i < frames; ++i) {
            const double x = interleaved[size_t(i) * size_t(inChannels)];
            levelSum += x * x;
            if (++levelFrames == kLevelBlockFrames) {
                postLevel(AudioRecorder::levelFromMeanSquare(levelSum / levelFrames));
                levelSum = 0.0;
                levelFrames = 0;
            }
        }
        convertAndWrite(interleaved, frames);
    }

    // Flushes the resampler and completes the file. Idempotent.
    void finish()
    {
        if (finished)
            return;
        finished = true;
        if (swr && writer.isOpen())
            convertAndWrite(nullptr, 0);
        if (writer.isOpen() && !writer.finish())
            qWarning("[Talvona] recording file could not be completed");
        swr_free(&swr);
    }
};

// A source being opened on a pool thread, until the recorder takes it over.
// Whatever is not taken over (the recording was stopped meanwhile, or the
// recorder is gone) is released here: the stream stopped, its file removed.
struct AudioRecorder::PendingOpen
{
    std::shared_ptr<Session> session;
    QString path;
    std::unique_ptr<AudioCaptureStream> stream;
    QString failure;
    bool failed = false;
    bool noMicrophone = false;

    ~PendingOpen()
    {
        if (!stream)
            return;
        stream->stop();
        stream.reset();
        session->finish();
        QFile::remove(path);
    }
};

// --- errors -----------------------------------------------------------------

AudioRecorder::AudioDeviceError::AudioDeviceError(
    Kind kind, const QString &description, const QString &uniqueID, int status)
    : std::runtime_error(description.toStdString())
    , m_kind(kind)
    , m_uniqueID(uniqueID)
    , m_status(status)
{
}

AudioRecorder::AudioDeviceError AudioRecorder::AudioDeviceError::notFound(const QString &uniqueID)
{
    return AudioDeviceError(Kind::NotFound, QStringLiteral("микрофон «%1» не найден").arg(uniqueID), uniqueID, 0);
}

AudioRecorder::AudioDeviceError AudioRecorder::AudioDeviceError::micNotAuthorized()
{
    return AudioDeviceError(Kind::MicNotAuthorized,
        QStringLiteral("нет доступа к микрофону: звуковой сервер не отвечает "
                       "или в системе нет устройства записи"),
        QString(), 0);
}

AudioRecorder::AudioDeviceError AudioRecorder::AudioDeviceError::engineUnavailable()
{
    return AudioDeviceError(Kind::EngineUnavailable, QStringLiteral("устройство записи недоступно"), QString(), 0);
}

AudioRecorder::Error::Error(const QString &domain, int code, const QString &description)
    : std::runtime_error(description.toStdString())
    , m_domain(domain)
    , m_code(code)
{
}

// --- recorder ---------------------------------------------------------------

AudioRecorder::AudioRecorder(AudioCapture *capture, QObject *parent)
    : QObject(parent)
    , m_capture(capture ? capture : &AudioCapture::shared())
    , m_owner(std::make_shared<Owner>())
    , m_levels(kLevelCount, 0.0f)
{
    m_owner->recorder = this;
}

AudioRecorder::~AudioRecorder()
{
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
    m_session.reset();
    QMutexLocker lock(&m_owner->lock);
    m_owner->recorder = nullptr;
    // A source still opening uses the capture, which may go with this object;
    // the wait is bounded by the capture's own time-outs and happens only when
    // the recorder is destroyed within a start.
    while (m_owner->openers > 0)
        m_owner->idle.wait(&m_owner->lock);
}

float AudioRecorder::levelFromMeanSquare(double meanSquare)
{
    const double v = (20.0 * std::log10(std::sqrt(meanSquare) + 1e-7) + 60.0) / 60.0;
    if (!(v > 0.0)) // also catches NaN
        return 0.0f;
    return v > 1.0 ? 1.0f : float(v);
}

float AudioRecorder::levelOf(const float *samples, qsizetype frames, int stride)
{
    if (frames <= 0 || !samples)
        return levelFromMeanSquare(0.0);
    double sum = 0.0;
    for (qsizetype i = 0; i < frames; ++i) {
        const double x = samples[i * stride];
        sum += x * x;
    }
    return levelFromMeanSquare(sum / double(frames));
}

QString AudioRecorder::fileNameFor(qint64 secondsSince1970)
{
    return QStringLiteral("talvona-%1.m4a").arg(secondsSince1970);
}

QString AudioRecorder::nextFilePath() const
{
    const qint64 secs = QDateTime::currentSecsSinceEpoch();
    const QString dir = AppPaths::privateTempDir();
    if (dir.isEmpty())
        return {};
    QString path = dir + QLatin1Char('/') + fileNameFor(secs);
    // A second start within the same second must not take over a file an
    // earlier recording may still be using: the later one gets a suffix.
    for (int n = 2; QFileInfo(path).exists() || QFileInfo(path).isSymLink(); ++n)
        path = dir + QStringLiteral("/talvona-%1-%2.m4a").arg(secs).arg(n);
    return path;
}

QString AudioRecorder::start()
{
    if (m_isRecording)
        return m_lastFileURL;
    const QString path = nextFilePath();
    if (path.isEmpty())
        throw AacFileWriter::Error(QStringLiteral("нет личной папки для временных файлов"), -ENOENT);
    m_lastFileURL = path;
    const QString chosen = UserDefaults::stringValue(kMicUniqueIDKey);
    const quint64 generation = ++m_lastGeneration;
    std::shared_ptr<Session> session = makeSession(generation);

    if (!m_capture->mayWait()) {
        m_stream = openEngine(*m_capture, session, path, chosen);
        m_session = std::move(session);
        m_generation = generation;
        beginRecording();
        return path;
    }

    // Recording counts from now; the audio from the moment the source opens.
    m_generation = generation;
    beginRecording();
    auto open = std::make_shared<PendingOpen>();
    open->session = std::move(session);
    open->path = path;
    {
        QMutexLocker lock(&m_owner->lock);
        ++m_owner->openers;
    }
    QThreadPool::globalInstance()->start([capture = m_capture, owner = m_owner, open, chosen]() mutable {
        try {
            open->stream = openEngine(*capture, open->session, open->path, chosen);
        } catch (const AudioDeviceError &e) {
            open->failed = true;
            open->failure = QString::fromUtf8(e.what());
            open->noMicrophone = e.kind() == AudioDeviceError::Kind::MicNotAuthorized;
        } catch (const std::exception &e) {
            open->failed = true;
            open->failure = QString::fromUtf8(e.what());
        } catch (...) {
            open->failed = true;
            open->failure = QStringLiteral("неизвестная ошибка");
        }
        owner->post([open](AudioRecorder *r) { r->finishOpen(open); });
        open.reset();
        QMutexLocker lock(&owner->lock);
        if (--owner->openers == 0)
            owner->idle.wakeAll();
    });
    return path;
}

std::shared_ptr<AudioRecorder::Session> AudioRecorder::makeSession(quint64 generation) const
{
    auto session = std::make_shared<Session>();
    session->owner = m_owner;
    session->generation = generation;
    return session;
}

void AudioRecorder::beginRecording()
{
    m_startedAt = QDateTime::currentDateTime();
    m_clock.start();
    setRecording(true);
}

void AudioRecorder::finishOpen(const std::shared_ptr<PendingOpen> &open)
{
    // A recording stopped or begun again meanwhile: the job releases what it opened.
    if (open->session->generation != m_generation || !m_isRecording)
        return;
    if (open->failed) {
        qWarning("[Talvona] recording could not start: %s", qPrintable(open->failure));
        m_generation = 0;
        m_lastDuration = 0.0;
        setRecording(false);
        emit startFailed(open->failure, open->noMicrophone);
        return;
    }
    m_stream = std::move(open->stream);
    m_session = open->session;
}

std::unique_ptr<AudioCaptureStream> AudioRecorder::openEngine(
    AudioCapture &capture, const std::shared_ptr<Session> &session, const QString &path, const QString &chosen)
{
    // No sound server, or nothing to record from, is this platform's "no access".
    QString why;
    if (!capture.connectServer(&why)) {
        qWarning("[Talvona] sound server unavailable: %s", qPrintable(why));
        throw AudioDeviceError::micNotAuthorized();
    }
    const QList<AudioSource> sources = capture.sources();
    const bool haveMicrophone
        = std::any_of(sources.begin(), sources.end(), [](const AudioSource &s) { return !s.isMonitor; });
    if (!haveMicrophone) {
        qWarning("[Talvona] no audio input device");
        throw AudioDeviceError::micNotAuthorized();
    }

    // The chosen microphone when it is connected, else the server's default.
    QString sourceName;
    if (!chosen.isEmpty()) {
        if (std::any_of(sources.begin(), sources.end(), [&](const AudioSource &s) { return s.name == chosen; }))
            sourceName = chosen;
        else
            qInfo("[Talvona] chosen microphone \"%s\" not found; recording from the default input", qPrintable(chosen));
    }
    if (sourceName.isEmpty())
        sourceName = capture.defaultSourceName();
    const auto it
        = std::find_if(sources.begin(), sources.end(), [&](const AudioSource &s) { return s.name == sourceName; });
    if (it == sources.end() || it->sampleRate <= 0 || it->channels <= 0)
        throw AudioDeviceError::engineUnavailable();
    const AudioSource input = *it;

    session->inChannels = input.channels;
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av_channel_layout_default(&inLayout, input.channels);
    av_channel_layout_default(&outLayout, kChannels);
    int ret = swr_alloc_set_opts2(&session->swr, &outLayout, AV_SAMPLE_FMT_FLT, kSampleRate, &inLayout,
        AV_SAMPLE_FMT_FLT, input.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (ret >= 0) {
        // Downmix to mono as the average of the channels, so it cannot clip.
        av_opt_set_double(session->swr, "rematrix_maxval", 1.0, 0);
        ret = swr_init(session->swr);
    }
    if (ret < 0)
        throw Error(QStringLiteral("AudioRecorder"), 1, QStringLiteral("не удалось подготовить формат записи"));

    claimFile(path);
    try {
        AacFileWriter::Settings settings;
        settings.sampleRate = kSampleRate;
        settings.channels = kChannels;
        session->writer.open(path, settings);

        AudioCapture::StreamRequest request;
        request.sourceName = input.name;
        request.sampleRate = input.sampleRate;
        request.channels = input.channels;
        request.fragmentMs = 10;
        request.streamName = QStringLiteral("Диктовка");
        AudioCapture::StreamCallbacks callbacks;
        callbacks.onData = [session](const float *data, int frames) { session->process(data, frames); };
        callbacks.onEnded = [session](const QString &reason) {
            session->finish();
            const quint64 gen = session->generation;
            session->owner->post([gen, reason](AudioRecorder *r) { r->handleInputLost(gen, reason); });
        };
        return capture.openStream(request, std::move(callbacks));
    } catch (...) {
        session->finish(); // closes the file before it is removed
        QFile::remove(path);
        throw;
    }
}

void AudioRecorder::stop()
{
    if (!m_isRecording)
        return;
    // Its source never opened: nothing was recorded, and the opening job
    // removes the file it may have begun.
    if (!m_stream)
        m_lastFileURL.clear();
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
    if (m_session)
        m_session->finish();
    m_session.reset();
    m_generation = 0; // level updates still queued from the stream are dropped

    m_lastDuration = m_clock.isValid() ? double(m_clock.nsecsElapsed()) / 1e9 : 0.0;
    setRecording(false);
    const bool levelMoved = m_level != 0.0f;
    m_level = 0.0f;
    const bool levelsMoved = m_levels != QList<float>(kLevelCount, 0.0f);
    m_levels = QList<float>(kLevelCount, 0.0f);
    if (levelMoved)
        emit levelChanged();
    if (levelsMoved)
        emit levelsChanged();
}

void AudioRecorder::prewarm()
{
    if (m_isRecording)
        return;
    m_capture->prewarm();
    AacFileWriter::warmUp();
}

QList<AudioRecorder::InputDevice> AudioRecorder::availableInputs() { return availableInputs(AudioCapture::shared()); }

QList<AudioRecorder::InputDevice> AudioRecorder::availableInputs(AudioCapture &capture)
{
    QList<InputDevice> out;
    if (!capture.connectServer())
        return out;
    for (const AudioSource &s : capture.sources()) {
        if (!s.isMonitor)
            out.append({ s.name, s.description });
    }
    return out;
}

void AudioRecorder::applyLevel(quint64 generation, float value)
{
    if (generation == 0 || generation != m_generation)
        return;
    m_level = value;
    m_levels.removeFirst();
    m_levels.append(value);
    emit levelChanged();
    emit levelsChanged();
}

void AudioRecorder::handleInputLost(quint64 generation, const QString &reason)
{
    if (generation == 0 || generation != m_generation)
        return;
    qWarning("[Talvona] audio input lost during recording: %s", qPrintable(reason));
    applyLevel(generation, 0.0f);
    emit inputLost(reason);
}

void AudioRecorder::setRecording(bool on)
{
    if (m_isRecording == on)
        return;
    m_isRecording = on;
    emit isRecordingChanged();
}
