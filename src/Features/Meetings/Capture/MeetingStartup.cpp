/*
 * Runs the meetings' start-up sequence as one coroutine. Once the store has loaded, a worker
 * thread lists the leftover fragmented recordings in the store's folder. Each one with a valid id
 * is repaired and measured off the interface thread, and each repaired file with a positive
 * duration is written into the store as a pending upload. Only after that loop does the upload
 * queue get its launch drain and finished() fire. After every await the coroutine stops if the
 * object has been destroyed.
 */
#include "Features/Meetings/Capture/MeetingStartup.h"

#include "Features/Meetings/Capture/MeetingRecorder.h"
#include "Features/Meetings/Model/MeetingId.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "Features/Meetings/Sync/WorkerCall.h"

#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <cmath>
#include <vector>

namespace {

// One leftover recording: its meeting id, its path, and its last modification time, which later
// dates a record made from the file alone.
struct Interrupted
{
    QString id;
    QString path;
    QDateTime writtenAt;
};

// Worker thread: the recordings in the folder that never completed, oldest
// first. The file name without ".m4a" is the meeting id.
std::vector<Interrupted> findInterrupted(const QString &root, const QDateTime &before)
{
    std::vector<Interrupted> out;
    // QDir::Time sorts newest first, so Reversed gives oldest first; only regular files matching
    // *.m4a are listed, symlinks excluded.
    const QFileInfoList files = QDir(root).entryInfoList(
        { QStringLiteral("*.m4a") }, QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (const QFileInfo &info : files) {
        // Written to since start-up: a recording of this run.
        if (info.lastModified() >= before)
            continue;
        if (!MeetingRecorder::needsRecovery(info.filePath()))
            continue;
        // The *.m4a filter guarantees the last four characters are the suffix, so "abc.m4a" gives
        // the id "abc".
        out.push_back({ info.fileName().chopped(4), info.filePath(), info.lastModified() });
    }
    return out;
}

// Turns a captured exception into log text: the what() of a standard exception, otherwise a fixed
// fallback.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

} // namespace

// Taken at construction: any .m4a modified at or after this moment counts as a recording of this
// run and is never recovered.
MeetingStartup::MeetingStartup(MeetingStore &store, MeetingUploadQueue &queue, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_queue(queue)
    , m_startedAt(QDateTime::currentDateTime())
{
}

void MeetingStartup::setHooks(Hooks hooks)
{
    // The hooks are moved into the queue, so they apply to every later drain, including the launch
    // drain run() ends with.
    m_queue.setProfileIdProvider(std::move(hooks.destinationProfileId));
    m_queue.setStartPolling(std::move(hooks.startStatusPolling));
}

void MeetingStartup::start()
{
    // A second call is ignored, so the scan, repair and launch drain happen at most once per
    // object.
    if (m_started)
        return;
    m_started = true;
    // The returned task is not awaited; the coroutine continues on its own and reports through
    // finished().
    run();
}

QCoro::Task<void> MeetingStartup::run()
{
    // Checked after every resume, since the object may be destroyed while the coroutine is
    // suspended.
    QPointer<MeetingStartup> self(this);
    co_await m_store.waitUntilLoaded();
    if (!self)
        co_return;

    const QString root = m_store.rootDirectory();
    // Copied into the lambda so the worker thread reads no member of this object.
    const QDateTime before = m_startedAt;
    auto finding
        = WorkerCall::start(QThreadPool::globalInstance(), [root, before] { return findInterrupted(root, before); });
    std::vector<Interrupted> found;
    std::exception_ptr failure;
    // A failed scan is only logged: found stays empty, so no file is repaired, but the launch
    // drain and finished() still follow.
    try {
        found = WorkerCall::take(co_await finding);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        qWarning().noquote() << QStringLiteral("[Talvona] meetings: could not look for interrupted recordings: %1")
                                    .arg(describe(failure));

    for (const Interrupted &file : found) {
        // A file whose name is not a valid meeting id is neither repaired nor recorded.
        if (!MeetingId::isValid(file.id)) {
            qWarning().noquote() << QStringLiteral("[Talvona] meetings: interrupted recording with an unusable name "
                                                   "left alone: %1")
                                        .arg(file.path);
            continue;
        }
        // Logs its own outcome; a file it cannot read stays as it is.
        auto recovering = MeetingRecorder::recoverInterruptedAsync(file.path);
        const MeetingRecorder::Recovery recovery = co_await recovering;
        if (!self)
            co_return;
        // A failed recovery or an empty file gets no record; the file itself stays where it is.
        if (!recovery.ok || recovery.durationSec <= 0)
            continue;
        auto offering = offerRecovered(file.id, recovery.durationSec, recovery.channels, file.writtenAt);
        co_await offering;
        if (!self)
            co_return;
    }

    // After the repair: a pass must never send a cut-off file.
    m_queue.drain(MeetingUploadQueue::DrainReason::launch);
    m_finished = true;
    Q_EMIT finished();
}

QCoro::Task<void> MeetingStartup::offerRecovered(QString id, double durationSec, int channels, QDateTime writtenAt)
{
    // Rounded to whole seconds, never below 1: 0.4 s gives 1, 61.6 s gives 62.
    const qint64 seconds = std::max<qint64>(1, std::llround(durationSec));
    // Two channels mean stereo; any other count, 0 included, is stored as mono.
    const QString layout
        = MeetingRecorder::layoutName(channels == 2 ? MeetingRecorder::Layout::Stereo : MeetingRecorder::Layout::Mono);
    const QString audio = m_store.audioPath(id);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    try {
        if (m_store.record(id)) {
            // Made when the recording began; whatever the upload was about to
            // do, the file it knew is the one just repaired.
            std::function<void(MeetingRecord &)> change = [seconds, layout, audio, now](MeetingRecord &r) {
                // Only fills what the record lacks, so a duration or layout already saved is kept.
                if (r.durationSeconds < 1)
                    r.durationSeconds = seconds;
                if (!r.channelLayout)
                    r.channelLayout = layout;
                r.localAudioPath = audio;
                // With an explicit upload state, anything but a terminal failure is requeued;
                // without one, only a record still marked UPLOADING is. An existing pending-since
                // time is kept.
                const bool notUploaded = r.uploadState ? *r.uploadState != UploadState::failedTerminal
                                                       : r.status == MeetingStatus::UPLOADING;
                if (notUploaded) {
                    r.uploadState = UploadState::pending;
                    if (!r.uploadPendingSince)
                        r.uploadPendingSince = now;
                }
            };
            auto updating = m_store.update(id, std::move(change));
            co_await updating;
        } else {
            // Only the audio is left: the kind of recording is told by its
            // channels (a call is the only stereo one).
            QDateTime createdAt = writtenAt.toUTC().addSecs(-seconds);
            // Rebuilds the time from hour, minute and second, discarding milliseconds.
            createdAt.setTime(QTime(createdAt.time().hour(), createdAt.time().minute(), createdAt.time().second()));
            MeetingRecord record(id, MeetingStatus::UPLOADING, createdAt, seconds, std::nullopt, std::nullopt,
                channels == 2 ? MeetingSource::call : MeetingSource::voiceNote, layout, audio);
            // A local id was never opened on the backend.
            if (id.startsWith(QLatin1String("local-")))
                record.serverInitiated = false;
            record.uploadState = UploadState::pending;
            record.uploadPendingSince = now;
            auto inserting = m_store.upsert(record);
            co_await inserting;
        }
        // Only ids whose store write finished without throwing reach recovered(); a store error
        // skips this and is logged instead.
        m_recovered.append(id);
        qInfo().noquote() << QStringLiteral("[Talvona] meetings: interrupted recording %1 (%2 s) kept for upload")
                                 .arg(id)
                                 .arg(seconds);
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("[Talvona] meetings: could not keep the recovered recording %1: %2")
                                    .arg(id, QString::fromUtf8(e.what()));
    }
}
