/*
 * Runs the upload queue over the records held in MeetingStore. drain() schedules runPass(), and
 * runPass() hands each record marked pending or uploading to process(). process() opens the
 * meeting on the backend through ensureServerInitiated() and migrateLocalId(), uploads the audio
 * through MeetingUploadClient and writes the outcome back; applyFailure() sorts failures into
 * retry, reopen or give up. The set m_inFlight is shared by all passes and holds the local and
 * server ids being worked on, so concurrent passes skip them. Store writes go through
 * updateQuietly(), which logs std::exception failures and swallows them.
 */
#include "Features/Meetings/Sync/MeetingUploadQueue.h"

#include "Core/Net/BackendError.h"
#include "Core/Net/NetworkMonitor.h"
#include "Features/Meetings/Sync/MeetingPoller.h"
#include "Features/Meetings/Sync/MeetingStore.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString kAudioGone = QStringLiteral("Аудио удалено — загрузка невозможна");

// Turns a captured failure into log text: backend errors as "HTTP status code", other
// std::exception types by what(), and anything else as a fixed text.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        return QStringLiteral("HTTP %1 %2").arg(e.status).arg(e.code);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown failure");
}

} // namespace

MeetingUploadQueue &MeetingUploadQueue::shared()
{
    // A function-local static, built on first call over the store's shared instance and a default
    // client.
    static MeetingUploadQueue queue(MeetingStore::shared());
    return queue;
}

MeetingUploadQueue::MeetingUploadQueue(MeetingStore &store, MeetingUploadClient client, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_client(std::move(client))
{
    // Each NetworkMonitor::restored starts a drain, so work queued while offline goes out when the
    // network returns.
    connect(
        &NetworkMonitor::shared(), &NetworkMonitor::restored, this, [this] { drain(DrainReason::networkRestored); });
}

void MeetingUploadQueue::setProfileIdProvider(std::function<std::optional<QString>()> provider)
{
    m_profileId = std::move(provider);
}

void MeetingUploadQueue::setStartPolling(std::function<void(const QString &)> startPolling)
{
    m_startPolling = std::move(startPolling);
}

void MeetingUploadQueue::drain(DrainReason reason)
{
    // Every call is counted and its reason kept, even offline; drainsStarted() counts only the
    // passes that actually start.
    ++m_requests;
    m_lastReason = reason;
    // While offline the request ends here; the restored signal or a later call starts the pass.
    if (!NetworkMonitor::shared().isOnline())
        return;
    ++m_started;
    // Counted before the pass runs, so isBusy() is true from this moment until runPass() ends.
    ++m_passesRunning;
    // Queued with zero delay, so drain() returns at once and the pass starts from the event loop.
    QTimer::singleShot(0, this, [this] { runPass(); });
}

QCoro::Task<void> MeetingUploadQueue::enqueuePending(QString meetingId)
{
    // uploadPendingSince is set only when empty, so repeated calls keep the time of the first one.
    std::function<void(MeetingRecord &)> mark = [](MeetingRecord &r) {
        r.uploadState = UploadState::pending;
        if (!r.uploadPendingSince)
            r.uploadPendingSince = QDateTime::currentDateTimeUtc();
    };
    co_await updateQuietly(meetingId, std::move(mark));
    // Runs even when the write failed, because updateQuietly() only logs; the pass then acts on
    // whatever state the record has.
    if (NetworkMonitor::shared().isOnline())
        drain(DrainReason::manual);
}

QCoro::Task<void> MeetingUploadQueue::enqueueReupload(QString meetingId)
{
    std::function<void(MeetingRecord &)> mark = [](MeetingRecord &r) {
        r.uploadState = UploadState::pending;
        // Dropping the chunk list makes the next upload send every chunk again; the pending time
        // restarts now.
        r.uploadedChunks.reset();
        r.uploadPendingSince = QDateTime::currentDateTimeUtc();
    };
    co_await updateQuietly(meetingId, std::move(mark));
    if (NetworkMonitor::shared().isOnline())
        drain(DrainReason::manual);
}

QCoro::Task<void> MeetingUploadQueue::updateQuietly(QString meetingId, std::function<void(MeetingRecord &)> change)
{
    // Only std::exception is caught; on failure the record stays as it was and the caller carries
    // on.
    try {
        co_await m_store.update(meetingId, std::move(change));
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("[Talvona] upload queue: could not write %1: %2")
                                    .arg(meetingId, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> MeetingUploadQueue::runPass()
{
    // Records read at start-up must be present, or pending ones left by an earlier run would be
    // missed.
    co_await m_store.waitUntilLoaded();
    QStringList ids;
    // Ids are collected first and each record is read again before it is processed, because the
    // awaits of earlier items can change or remove later records: a migration renames one, and
    // another pass may finish one.
    for (const MeetingRecord &r : m_store.meetings()) {
        if (m_inFlight.contains(r.meetingId))
            continue;
        // "uploading" outside m_inFlight was left by a process that ended
        // mid-upload; nothing else works on it, so it is taken up again.
        if (r.uploadState == UploadState::pending || r.uploadState == UploadState::uploading)
            ids.append(r.meetingId);
    }
    for (const QString &id : ids) {
        const std::optional<MeetingRecord> current = m_store.record(id);
        if (!current)
            continue;
        // The state is checked again for the same reason: another pass may have finished the
        // record meanwhile.
        if (current->uploadState != UploadState::pending && current->uploadState != UploadState::uploading)
            continue;
        co_await process(*current);
    }
    // Records set back to pending during this pass wait for the next drain, since the id list is
    // not rebuilt.
    --m_passesRunning;
    Q_EMIT passFinished();
}

QCoro::Task<void> MeetingUploadQueue::process(MeetingRecord record)
{
    const QString incoming = record.meetingId;
    // The check here and the insert below have no suspension between them (the file test is
    // synchronous), so two passes cannot both take the same record.
    if (m_inFlight.contains(incoming))
        co_return;
    // The audio is read from the store's own file of this id, never from a
    // path taken out of the record file.
    if (!QFileInfo(m_store.audioPath(incoming)).isFile()) {
        qWarning().noquote() << QStringLiteral("[Talvona] upload queue: %1 has no audio; given up").arg(incoming);
        std::function<void(MeetingRecord &)> fail = [](MeetingRecord &r) {
            r.uploadState = UploadState::failedTerminal;
            r.status = MeetingStatus::FAILED;
            r.failureMessage = kAudioGone;
        };
        co_await updateQuietly(incoming, std::move(fail));
        co_return;
    }
    m_inFlight.insert(incoming);
    // Marked uploading so that a crash from here on leaves a state the next pass takes up again.
    std::function<void(MeetingRecord &)> take = [](MeetingRecord &r) { r.uploadState = UploadState::uploading; };
    co_await updateQuietly(incoming, std::move(take));

    QString serverId;
    std::exception_ptr failure;
    try {
        // Either returns the id unchanged, or opens the meeting and moves the record and its audio
        // to the server's id; any exception from the client or the store lands in failure.
        auto opening = ensureServerInitiated(record);
        serverId = co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qInfo().noquote()
            << QStringLiteral("[Talvona] upload queue: opening %1 failed: %2").arg(incoming, describe(failure));
        // The failure is applied under the id the record had on entry.
        co_await applyFailure(incoming, failure);
        m_inFlight.remove(incoming);
        co_return;
    }
    // From here both ids are in m_inFlight, so a pass that lists the record under its new id skips
    // it.
    m_inFlight.insert(serverId);

    // A zero or negative duration becomes 1 second (e.g. 0 → 1); on success the same value is
    // written back.
    const qint64 duration = std::max<qint64>(1, record.durationSeconds);
    MeetingUploadClient::Upload up;
    up.meetingId = serverId;
    // The store's file for the server id, where migrateLocalId() moved the audio.
    up.filePath = m_store.audioPath(serverId);
    up.durationSec = duration;
    // A stored layout wins; otherwise calls default to stereo and every other source to mono.
    up.channelLayout = record.channelLayout.value_or(
        record.sourceKind() == MeetingSource::call ? QStringLiteral("stereo") : QStringLiteral("mono"));
    // Chunk indexes confirmed in an earlier attempt are handed to the client as already uploaded.
    if (record.uploadedChunks)
        up.alreadyUploaded = QSet<int>(record.uploadedChunks->cbegin(), record.uploadedChunks->cend());
    // Each confirmed chunk is added to the record once; a repeated index is not duplicated, e.g.
    // held [0,1] plus index 1 stays [0,1]. The store write is not awaited: the callback returns
    // right after starting it.
    up.onChunkAccepted = [this, serverId](int index) {
        std::function<void(MeetingRecord &)> keep = [index](MeetingRecord &r) {
            QList<int> held = r.uploadedChunks.value_or(QList<int>());
            if (!held.contains(index))
                held.append(index);
            r.uploadedChunks = held;
        };
        updateQuietly(serverId, std::move(keep));
    };

    try {
        auto uploading = m_client.upload(up);
        co_await uploading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qInfo().noquote()
            << QStringLiteral("[Talvona] upload queue: upload of %1 failed: %2").arg(serverId, describe(failure));
        // From the backend, invalid_state may mean the server already holds the whole recording,
        // e.g. a finalize whose reply was lost; only in that case is the server asked.
        bool invalidState = false;
        try {
            std::rethrow_exception(failure);
        } catch (const BackendError &e) {
            invalidState = e.code == QLatin1String("invalid_state");
        } catch (...) {
        }
        bool alreadyThere = false;
        if (invalidState) {
            auto check = serverHasRecording(serverId);
            alreadyThere = co_await check;
        }
        // The recording is not on the server: the failure is recorded under the server id and both
        // ids are freed for a later pass.
        if (!alreadyThere) {
            co_await applyFailure(serverId, failure);
            m_inFlight.remove(incoming);
            m_inFlight.remove(serverId);
            co_return;
        }
        // Falls through to the success path below.
        qInfo().noquote() << QStringLiteral("[Talvona] upload queue: %1 is already being processed").arg(serverId);
    }

    // Success sets QUEUED with the duration used and clears the queue fields, so no later pass
    // takes the record again.
    std::function<void(MeetingRecord &)> done = [duration](MeetingRecord &r) {
        r.status = MeetingStatus::QUEUED;
        r.durationSeconds = duration;
        r.uploadState.reset();
        r.uploadedChunks.reset();
    };
    co_await updateQuietly(serverId, std::move(done));
    qInfo().noquote() << QStringLiteral("[Talvona] upload queue: %1 uploaded").arg(serverId);
    // The polling hook runs before the ids leave m_inFlight and before uploaded() is emitted.
    if (m_startPolling)
        m_startPolling(serverId);
    m_inFlight.remove(incoming);
    m_inFlight.remove(serverId);
    Q_EMIT uploaded(serverId);
}

QCoro::Task<QString> MeetingUploadQueue::ensureServerInitiated(MeetingRecord record)
{
    // Already opened: the id is the server's and nothing is sent.
    if (record.isServerInitiated())
        co_return record.meetingId;
    MeetingUploadClient::InitiateBody body;
    body.language = record.language;
    body.appName = record.appName;
    // The expected duration is sent only when known, that is, at least one second.
    if (record.durationSeconds >= 1)
        body.expectedDurationSec = record.durationSeconds;
    // source is left out for calls and set from the record's kind for every other source.
    if (record.sourceKind() != MeetingSource::call)
        body.source = meetingSourceRaw(record.sourceKind());
    body.noteDate = record.noteDate;
    // The profile is taken from the provider at this moment; without a provider it is not set.
    if (m_profileId)
        body.profileId = m_profileId();
    auto opening = m_client.initiate(body);
    const MeetingUploadClient::InitiateResponse reply = co_await opening;
    // Runs only after the backend replied, so the record and its audio move to the id the server
    // chose.
    auto moving = migrateLocalId(record.meetingId, reply.meetingId);
    co_await moving;
    co_return reply.meetingId;
}

QCoro::Task<void> MeetingUploadQueue::migrateLocalId(QString from, QString to)
{
    // Same id: only the flag is set. This write is not quiet, so its failure reaches process() as
    // an opening failure.
    if (from == to) {
        std::function<void(MeetingRecord &)> opened = [](MeetingRecord &r) { r.serverInitiated = true; };
        co_await m_store.update(from, std::move(opened));
        co_return;
    }
    // The audio moves first (one rename, replacing any stale file under the
    // new id), then the record is written under the new id, then the old
    // record goes.
    co_await m_store.moveAudio(from, to);
    // Read after the audio has moved; if the record has gone meanwhile, nothing more is done.
    const std::optional<MeetingRecord> old = m_store.record(from);
    if (!old)
        co_return;
    MeetingRecord moved = *old;
    moved.meetingId = to;
    moved.serverInitiated = true;
    moved.localAudioPath = m_store.audioPath(to);
    // The new record is marked uploading, since this pass goes on to upload it.
    moved.uploadState = UploadState::uploading;
    std::exception_ptr failure;
    try {
        co_await m_store.upsert(moved);
    } catch (...) {
        failure = std::current_exception();
    }
    // The new record could not be written, so the audio goes back to the old id (a failure there
    // is ignored) and the original error is rethrown, leaving the old record whole.
    if (failure) {
        // Put the audio back where the old record expects it.
        try {
            co_await m_store.moveAudio(to, from);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    // The old record is removed only once the new one is stored.
    co_await m_store.remove(from);
}

QCoro::Task<bool> MeetingUploadQueue::serverHasRecording(QString meetingId)
{
    try {
        auto request = MeetingPoller::fetchStatus(meetingId);
        const MeetingStatusResponse status = co_await request;
        // True only for a status past the upload: anything but UPLOADING, FAILED or EXPIRED. A
        // failed status request counts as false, so the failure is then applied.
        co_return status.status != MeetingStatus::UPLOADING &&status.status != MeetingStatus::FAILED &&status.status
            != MeetingStatus::EXPIRED;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<void> MeetingUploadQueue::applyFailure(QString meetingId, std::exception_ptr error)
{
    std::function<void(MeetingRecord &)> change;
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        // invalid_state without the recording on the server: the next pass opens the meeting anew
        // and sends every chunk again.
        if (e.code == QLatin1String("invalid_state")) {
            change = [](MeetingRecord &r) {
                r.serverInitiated = false;
                r.uploadState = UploadState::pending;
                r.uploadedChunks.reset();
            };
        } else if (isTerminalUploadError(e)) {
            const QString code = e.code;
            const QString message = e.message;
            change = [code, message](MeetingRecord &r) {
                r.uploadState = UploadState::failedTerminal;
                r.status = MeetingStatus::FAILED;
                r.failureCode = code;
                r.failureMessage = message;
            };
        }
    } catch (...) {
    }
    // Any other failure, whether another backend error, a MeetingUploadError or any other
    // exception, leaves the record pending for the next drain.
    if (!change)
        change = [](MeetingRecord &r) { r.uploadState = UploadState::pending; };
    co_await updateQuietly(meetingId, std::move(change));
}
