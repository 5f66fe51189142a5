/*
 * Drives one dictaphone recording at a time, from start to a finished note. The steps are:
 * microphone check, optional consent and three-second countdown, opening the meeting on the server
 * (or under a local id when that fails for now), recording, stopping, uploading, and then polling
 * until processing ends. Progress is published as a Phase plus the active meeting id and source.
 * Capturing is derived from the phase, the starting flag, the cancel counter and the recorder's
 * own state. Each asynchronous step holds a token and a QPointer and gives up after an await if
 * the coordinator is gone or m_token has moved on; meetings cancelled mid-flow go into m_abandoned
 * so that late steps leave them alone.
 */
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "Core/Net/BackendError.h"
#include "Core/Net/DecodingError.h"
#include "Core/Net/TransportError.h"
#include "Core/Session/AuthSession.h"
#include "Features/Meetings/Capture/MeetingRecorderError.h"
#include "Features/Meetings/Model/MeetingId.h"
#include "Features/Meetings/Sync/MeetingPoller.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingUploadError.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "Platform/System/PermissionProbe.h"
#include "Storage/Settings/AppSettings.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

// User-facing texts. kCannotStartRecorder is followed by the failure's own text.
const QString kNoMicrophone = QStringLiteral("Нет доступа к микрофону. Разрешите его в Системных настройках.");
const QString kCannotBegin = QStringLiteral("Не удалось начать запись.");
const QString kCannotStartRecorder = QStringLiteral("Не удалось запустить запись: ");
const QString kNoMeetingId = QStringLiteral("Не найден ID записи");
const QString kSomethingWrong = QStringLiteral("Что-то пошло не так");
const QString kProcessingFailed = QStringLiteral("Обработка не удалась");
const QString kExpired = QStringLiteral("Срок хранения истёк");

// Meetings with this prefix are not deleted server-side in discard().
bool isLocalId(const QString &id) { return id.startsWith(QLatin1String("local-")); }

// The text a failure shows to the user.
QString describe(const std::exception_ptr &error)
{
    // Rethrows the error so the catch clauses, tried in order, pick its text. Any type not listed
    // falls through to kSomethingWrong.
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        return e.message.isEmpty() ? kSomethingWrong : e.message;
    } catch (const TransportError &e) {
        return e.userMessage();
    } catch (const DecodingError &e) {
        return e.description;
    } catch (const MeetingUploadError &e) {
        return e.description;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? kSomethingWrong : text;
    } catch (...) {
    }
    return kSomethingWrong;
}

} // namespace

DictaphoneCoordinator &DictaphoneCoordinator::shared()
{
    // Built once on first use with empty dependencies, so it uses the shared store, queue and
    // session.
    static DictaphoneCoordinator coordinator { Dependencies {} };
    return coordinator;
}

// Any hook left empty in the dependencies is filled with a default below, so the rest of the class
// calls the hooks without checking them.
DictaphoneCoordinator::DictaphoneCoordinator(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_store(dependencies.store ? *dependencies.store : MeetingStore::shared())
    , m_queue(dependencies.queue ? *dependencies.queue : MeetingUploadQueue::shared())
    , m_session(dependencies.session)
    , m_deps(std::move(dependencies))
    , m_recorder(m_deps.recorder)
    , m_uploader(m_session)
{
    if (!m_deps.sleep)
        m_deps.sleep = [](std::chrono::milliseconds ms) -> QCoro::Task<void> {
            QCoro::Task<void> sleeping = QCoro::sleepFor(ms);
            co_await std::move(sleeping);
        };
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTime(); };
    // The default check runs the permission probe off the main thread and resumes here when its
    // future is ready.
    if (!m_deps.microphoneGranted) {
        m_deps.microphoneGranted = []() -> QCoro::Task<bool> {
            QFuture<bool> check
                = PermissionProbe::runOffMainThread([](PermissionProbe &probe) { return probe.microphoneGranted(); });
            co_return co_await check;
        };
    }
    if (!m_deps.preferences) {
        // The session pointer is copied into the lambda. A null pointer means
        // AuthSession::shared() is used at each call.
        AuthSession *session = m_session;
        m_deps.preferences = [session] { return (session ? *session : AuthSession::shared()).preferences(); };
    }
    // Recorder state changes update capturing even when the phase does not change.
    connect(&m_recorder, &MeetingRecorder::stateChanged, this, &DictaphoneCoordinator::updateCapturing);
}

DictaphoneCoordinator::~DictaphoneCoordinator()
{
    // Running steps find the coordinator gone and stop; pollers are children.
    ++m_token;
}

void DictaphoneCoordinator::setProfileIdProvider(std::function<std::optional<QString>()> provider)
{
    m_profileId = std::move(provider);
}

// ---- published state ----

void DictaphoneCoordinator::setPhase(const Phase &phase)
{
    // An equal phase is ignored, so phaseChanged never fires twice for the same state.
    if (phase == m_phase)
        return;
    m_phase = phase;
    using K = Phase::Kind;
    // Each resting phase clears m_liveMeetingId, so a later cancel() keeps that meeting instead of
    // discarding it.
    if (phase.kind == K::done || phase.kind == K::failed || phase.kind == K::uploadPending || phase.kind == K::idle
        || phase.kind == K::canceled)
        m_liveMeetingId.reset();
    Q_EMIT phaseChanged(m_phase);
    updateCapturing();
}

void DictaphoneCoordinator::setActiveSource(std::optional<MeetingSource> source)
{
    if (source == m_activeSource)
        return;
    m_activeSource = source;
    Q_EMIT activeSourceChanged();
}

void DictaphoneCoordinator::setActiveMeetingId(std::optional<QString> id)
{
    if (id == m_activeMeetingId)
        return;
    m_activeMeetingId = std::move(id);
    Q_EMIT activeMeetingIdChanged();
}

void DictaphoneCoordinator::setStarting(bool starting)
{
    m_starting = starting;
    updateCapturing();
}

void DictaphoneCoordinator::updateCapturing()
{
    using K = Phase::Kind;
    const auto recorderKind = m_recorder.state().kind;
    // True from the moment a start is requested until both the flow and the recorder are at rest.
    // For example, a failed phase while the recorder is still finalizing still counts as
    // capturing.
    const bool capturing = m_starting || m_cancelling > 0 || m_phase.kind == K::consent || m_phase.kind == K::countdown
        || m_phase.kind == K::recording || m_phase.kind == K::stopping
        || recorderKind == MeetingRecorder::State::Kind::preparing
        || recorderKind == MeetingRecorder::State::Kind::recording
        || recorderKind == MeetingRecorder::State::Kind::finalizing;
    if (capturing == m_capturing)
        return;
    m_capturing = capturing;
    Q_EMIT capturingChanged(m_capturing);
}

QDateTime DictaphoneCoordinator::now() const { return m_deps.now(); }

// A start is refused while another start is running or any cancel is still waiting for the
// recorder.
bool DictaphoneCoordinator::canStart() const { return m_phase.isStartable() && !m_starting && m_cancelling == 0; }

// ---- pure helpers ----

qint64 DictaphoneCoordinator::durationSeconds(double elapsed)
{
    // Example: 0.4 or NaN gives 1, and 59.9 gives 59. The result is never below one second.
    if (!std::isfinite(elapsed) || elapsed < 1)
        return 1;
    return qint64(std::floor(elapsed));
}

std::optional<QString> DictaphoneCoordinator::languageFor(const std::optional<BackendPreferences> &preferences)
{
    // With no preferences the language is "ru". The value "auto" sends no language at all.
    if (!preferences)
        return QStringLiteral("ru");
    if (preferences->transcribeLanguage == QLatin1String("auto"))
        return std::nullopt;
    return preferences->transcribeLanguage;
}

std::optional<QString> DictaphoneCoordinator::currentLanguage() const { return languageFor(m_deps.preferences()); }

std::optional<QString> DictaphoneCoordinator::applyStatus(MeetingRecord &record, const MeetingStatusResponse &status)
{
    // Example: FAILED with error code "x" and no message gives "x", and EXPIRED without an error
    // gives kExpired. In this branch, title, source and speakers are left as they were.
    if (status.status == MeetingStatus::FAILED || status.status == MeetingStatus::EXPIRED) {
        QString text;
        if (status.error && status.error->message)
            text = *status.error->message;
        else if (status.error)
            text = status.error->code;
        else
            text = status.status == MeetingStatus::EXPIRED ? kExpired : kProcessingFailed;
        record.status = status.status;
        record.failureCode = status.error ? std::optional<QString>(status.error->code) : std::nullopt;
        record.failureMessage = text;
        return text;
    }
    // Title, source and note date overwrite the record only when the response carries them.
    // detectedSpeakers is copied as it stands.
    record.status = status.status;
    record.detectedSpeakers = status.detectedSpeakers;
    if (status.title)
        record.title = status.title;
    if (status.source)
        record.source = status.source;
    if (status.noteDate)
        record.noteDate = status.noteDate;
    return std::nullopt;
}

// ---- start ----

void DictaphoneCoordinator::toggleVoiceNote()
{
    // The same key stops a running recording or starts a new one. In any other phase it does
    // nothing.
    if (m_phase.kind == Phase::Kind::recording)
        stopAndUpload();
    else if (m_phase.isStartable())
        startVoiceNote(std::nullopt);
}

void DictaphoneCoordinator::toggleInPerson()
{
    if (m_phase.kind == Phase::Kind::recording)
        stopAndUpload();
    else if (m_phase.isStartable())
        startInPerson(std::nullopt);
}

void DictaphoneCoordinator::startVoiceNote(const std::optional<QString> &onDate)
{
    if (!canStart()) {
        qInfo("[Talvona] DictaphoneCoordinator: a recording is already under way; the start is refused");
        return;
    }
    // The date waits here until beginRecording() takes it out.
    m_pendingNoteDate = onDate;
    const quint64 token = ++m_token;
    setStarting(true);
    startWithMicPermission(MeetingSource::voiceNote, false, token);
}

void DictaphoneCoordinator::startInPerson(const std::optional<QString> &onDate)
{
    if (!canStart()) {
        qInfo("[Talvona] DictaphoneCoordinator: a recording is already under way; the start is refused");
        return;
    }
    m_pendingNoteDate = onDate;
    // Without stored consent, the flow pauses in the consent phase until consentAccepted() starts
    // it again. The token bump stops any older flow.
    if (!AppSettings::shared().meetingConsentAccepted()) {
        ++m_token;
        setPhase(Phase::of(Phase::Kind::consent));
        return;
    }
    const quint64 token = ++m_token;
    setStarting(true);
    startWithMicPermission(MeetingSource::inPerson, true, token);
}

void DictaphoneCoordinator::consentAccepted()
{
    // Only the consent sheet answers; a second click finds the start running.
    if (m_phase.kind != Phase::Kind::consent || m_starting)
        return;
    // Both the flag and the time it was given are stored before the start.
    AppSettings::shared().setMeetingConsentAccepted(true);
    AppSettings::shared().setMeetingConsentAcceptedAt(now());
    const quint64 token = ++m_token;
    setStarting(true);
    startWithMicPermission(MeetingSource::inPerson, true, token);
}

QCoro::Task<void> DictaphoneCoordinator::startWithMicPermission(MeetingSource source, bool countdown, quint64 token)
{
    // Every coroutine here checks self after each await, because the coordinator may be destroyed
    // while it is suspended.
    QPointer<DictaphoneCoordinator> self(this);
    bool granted = false;
    try {
        QCoro::Task<bool> asking = m_deps.microphoneGranted();
        granted = co_await std::move(asking);
    } catch (...) {
        granted = false;
    }
    // A cancel or a newer start during the check bumps m_token, and this flow then quietly ends.
    if (!self || token != m_token)
        co_return;
    if (!granted) {
        qWarning("[Talvona] DictaphoneCoordinator: no microphone to record from");
        setStarting(false);
        setPhase(Phase::failed(KeyCodeNames::pcWording(kNoMicrophone)));
        co_return;
    }
    // Only in-person starts pass countdown as true.
    QCoro::Task<void> next = countdown ? runCountdown(source, token) : beginRecording(source, token);
    co_await std::move(next);
}

QCoro::Task<void> DictaphoneCoordinator::runCountdown(MeetingSource source, quint64 token)
{
    QPointer<DictaphoneCoordinator> self(this);
    // Shows 3, 2 and 1, one second each, through the injectable sleep. A cancel during any second
    // stops the flow before the next number.
    for (int n = 3; n >= 1; --n) {
        if (!self || token != m_token)
            co_return;
        setPhase(Phase::countdown(n));
        QCoro::Task<void> second = m_deps.sleep(std::chrono::seconds(1));
        co_await std::move(second);
    }
    if (!self || token != m_token)
        co_return;
    QCoro::Task<void> begin = beginRecording(source, token);
    co_await std::move(begin);
}

QCoro::Task<void> DictaphoneCoordinator::beginRecording(MeetingSource source, quint64 token)
{
    QPointer<DictaphoneCoordinator> self(this);
    // Cleared whether or not the flow goes on, so a later start never inherits this date.
    const std::optional<QString> noteDate = std::exchange(m_pendingNoteDate, std::nullopt);

    MeetingUploadClient::InitiateBody body;
    body.language = currentLanguage();
    body.source = meetingSourceRaw(source);
    body.noteDate = noteDate;
    body.profileId = m_profileId ? m_profileId() : std::nullopt;

    QString meetingId;
    bool serverInitiated = true;
    std::exception_ptr initiateError;
    try {
        QCoro::Task<MeetingUploadClient::InitiateResponse> opening = m_uploader.initiate(body);
        const MeetingUploadClient::InitiateResponse reply = co_await std::move(opening);
        meetingId = reply.meetingId;
    } catch (...) {
        initiateError = std::current_exception();
    }
    if (!self)
        co_return;
    // A terminal error ends the start with a failure. Any other initiate error falls through to
    // recording under a local id.
    if (initiateError && isTerminalUploadError(initiateError)) {
        if (token != m_token)
            co_return;
        QString message = describe(initiateError);
        // A backend error's own message wins over describe(), and an empty one gives kCannotBegin
        // rather than kSomethingWrong.
        try {
            std::rethrow_exception(initiateError);
        } catch (const BackendError &e) {
            message = e.message.isEmpty() ? kCannotBegin : e.message;
        } catch (...) {
        }
        setStarting(false);
        setPhase(Phase::failed(message));
        co_return;
    }
    if (initiateError) {
        meetingId = MeetingId::makeLocal();
        serverInitiated = false;
        qInfo("[Talvona] DictaphoneCoordinator: the backend is out of reach; recording under a local id");
    }
    if (token != m_token) {
        // Cancelled while the meeting was being opened: it must not stay on the server.
        if (serverInitiated) {
            QCoro::Task<void> deleting = MeetingPoller::deleteServerSide(meetingId, session());
            co_await std::move(deleting);
        }
        co_return;
    }

    // From here the meeting is live, so cancel() finds it in m_liveMeetingId and discards it.
    setActiveMeetingId(meetingId);
    setActiveSource(source);
    m_liveMeetingId = meetingId;

    // The record starts as UPLOADING with a duration of 0. The real duration is written after the
    // stop.
    MeetingRecord record(meetingId, MeetingStatus::UPLOADING, now().toUTC(), 0, currentLanguage(), std::nullopt, source,
        channelLayout, m_store.audioPath(meetingId));
    // Without a chosen date, the note date is taken from now().
    record.noteDate = noteDate ? *noteDate : MeetingRecord::noteDateString(now());
    if (!serverInitiated)
        record.serverInitiated = false;
    try {
        QCoro::Task<void> saving = m_store.upsert(record);
        co_await std::move(saving);
    } catch (...) {
        // A failed save is only logged, and the recording still starts.
        qWarning("[Talvona] DictaphoneCoordinator: the new record could not be saved; recording anyway");
    }
    // From here on cancel() owns the clean-up of the active meeting.
    if (!self || token != m_token)
        co_return;

    std::exception_ptr startError;
    try {
        QCoro::Task<void> starting = m_recorder.startMicOnly(m_store.audioPath(meetingId));
        co_await std::move(starting);
    } catch (...) {
        startError = std::current_exception();
    }
    if (!self || token != m_token)
        co_return;
    if (!startError) {
        setStarting(false);
        setPhase(Phase::recording(source, now()));
        co_return;
    }

    qWarning("[Talvona] DictaphoneCoordinator: the recorder did not start");
    setStarting(false);
    // The failure is shown first, and then the meeting is removed from the server and the store.
    setPhase(Phase::failed(kCannotStartRecorder + describe(startError)));
    QCoro::Task<void> discarding = discard(meetingId);
    co_await discarding;
    // The active id and source are cleared only if this meeting is still the active one after the
    // discard.
    if (!self || !isActiveMeeting(meetingId))
        co_return;
    setActiveMeetingId(std::nullopt);
    setActiveSource(std::nullopt);
}

// ---- cancel and dismiss ----

void DictaphoneCoordinator::cancel()
{
    // The bump invalidates every start step still running.
    const quint64 token = ++m_token;
    setStarting(false);
    // The active meeting's poller stops even when that meeting is past the live stage and is kept.
    if (m_activeMeetingId)
        dropPoller(*m_activeMeetingId);
    // Only a flow that has not reached its result is thrown away; a finished
    // note, a failed one or one waiting in the offline queue stays.
    const std::optional<QString> discard = std::exchange(m_liveMeetingId, std::nullopt);
    if (discard) {
        dropPoller(*discard);
        // Marks the meeting so that stop, upload and status steps still running for it give up.
        m_abandoned.insert(*discard);
    }
    // A counter, so overlapping cancels keep capturing true until the last recorder cancel
    // returns.
    ++m_cancelling;
    updateCapturing();
    // Not awaited: the coroutine runs on its own and this call returns at once.
    finishCancel(token, discard);
}

QCoro::Task<void> DictaphoneCoordinator::finishCancel(quint64 token, std::optional<QString> discardId)
{
    QPointer<DictaphoneCoordinator> self(this);
    QCoro::Task<void> cancelling = m_recorder.cancel();
    co_await std::move(cancelling);
    if (!self)
        co_return;
    --m_cancelling;
    // Only the latest cancel publishes canceled. If a new start began meanwhile, its phase stands.
    if (token == m_token) {
        setPhase(Phase::of(Phase::Kind::canceled));
        setActiveMeetingId(std::nullopt);
        setActiveSource(std::nullopt);
    }
    updateCapturing();
    if (discardId) {
        QCoro::Task<void> discarding = discard(*discardId);
        co_await discarding;
    }
}

// A meeting that never reached its result: first the server's copy (a
// "local-" id has none), then the record and its audio.
QCoro::Task<void> DictaphoneCoordinator::discard(QString meetingId)
{
    QPointer<DictaphoneCoordinator> self(this);
    if (!isLocalId(meetingId)) {
        QCoro::Task<void> deleting = MeetingPoller::deleteServerSide(meetingId, session());
        co_await std::move(deleting);
    }
    if (!self)
        co_return;
    // A failed removal is only logged, after the server copy has already been asked to go.
    try {
        QCoro::Task<void> removing = m_store.remove(meetingId);
        co_await std::move(removing);
    } catch (...) {
        qWarning("[Talvona] DictaphoneCoordinator: a discarded record could not be removed");
    }
}

void DictaphoneCoordinator::dismissResult()
{
    // setPhase(idle) also clears m_liveMeetingId, so the dismissed meeting is no longer discarded
    // by cancel().
    setActiveMeetingId(std::nullopt);
    setActiveSource(std::nullopt);
    setPhase(Phase::idle());
}

// ---- stop and upload ----

void DictaphoneCoordinator::stopAndUpload()
{
    // Stop is honoured only while recording. Countdown and start are left to cancel().
    if (m_phase.kind != Phase::Kind::recording)
        return;
    setPhase(Phase::of(Phase::Kind::stopping));
    // An empty id still stops the recorder, and the flow then fails with kNoMeetingId.
    stopThenUpload(m_activeMeetingId.value_or(QString()));
}

QCoro::Task<void> DictaphoneCoordinator::stopThenUpload(QString meetingId)
{
    QPointer<DictaphoneCoordinator> self(this);
    // A cancel already under way owns the recorder; stopping it too would race that cancel.
    if (m_cancelling > 0 || (!meetingId.isEmpty() && m_abandoned.contains(meetingId)))
        co_return;
    std::exception_ptr stopError;
    try {
        // Kept in a named value: the file path is not needed here.
        QCoro::Task<QString> stopping = m_recorder.stop();
        const QString path = co_await std::move(stopping);
        Q_UNUSED(path)
    } catch (...) {
        stopError = std::current_exception();
    }
    if (!self)
        co_return;
    if (!meetingId.isEmpty() && m_abandoned.contains(meetingId)) {
        // Cancelled while the file was being completed: it goes with its record.
        try {
            QCoro::Task<void> removing = m_store.remove(meetingId);
            co_await std::move(removing);
        } catch (...) {
        }
        co_return;
    }
    if (stopError) {
        // The failure text is worked out before awaiting, because the exception is consumed only
        // here.
        const QString text = describe(stopError);
        qWarning("[Talvona] DictaphoneCoordinator: the recording could not be completed");
        // The record must not look as if it were still on its way to the server.
        if (!meetingId.isEmpty()) {
            QCoro::Task<void> step = updateQuietly(meetingId, [text](MeetingRecord &r) {
                r.status = MeetingStatus::FAILED;
                r.failureMessage = text;
            });
            co_await std::move(step);
        }
        // The phase changes only if this meeting is still the one shown, or when there was no id
        // to compare.
        if (self && (meetingId.isEmpty() || isActiveMeeting(meetingId)))
            setPhase(Phase::failed(text));
        co_return;
    }
    if (meetingId.isEmpty()) {
        setPhase(Phase::failed(kNoMeetingId));
        co_return;
    }
    {
        QCoro::Task<void> step = proceedToUpload(meetingId);
        co_await std::move(step);
    }
}

QCoro::Task<void> DictaphoneCoordinator::proceedToUpload(QString meetingId)
{
    QPointer<DictaphoneCoordinator> self(this);
    // Read after the stop. Example: 125.7 s gives 125.
    const qint64 duration = durationSeconds(m_recorder.elapsed());
    {
        QCoro::Task<void> step = updateQuietly(meetingId, [duration](MeetingRecord &r) {
            r.durationSeconds = duration;
            r.channelLayout = channelLayout;
        });
        co_await std::move(step);
    }
    // A cancel during the record update ends the flow before any upload.
    if (!self || m_abandoned.contains(meetingId))
        co_return;

    // A record opened under a local id never reached the server, so it goes to the offline queue.
    // A missing record takes the direct upload path.
    const std::optional<MeetingRecord> record = m_store.record(meetingId);
    if (record && !record->isServerInitiated()) {
        {
            QCoro::Task<void> step = enqueueQuietly(meetingId);
            co_await std::move(step);
        }
        if (self && isActiveMeeting(meetingId))
            setPhase(Phase::of(Phase::Kind::uploadPending));
        co_return;
    }

    // The phase moves only for the shown meeting. The upload itself runs either way.
    if (isActiveMeeting(meetingId))
        setPhase(Phase::uploading(0));
    if (m_abandoned.contains(meetingId))
        co_return;
    MeetingUploadClient::Upload upload;
    upload.meetingId = meetingId;
    upload.filePath = m_store.audioPath(meetingId);
    upload.chunkSize = chunkSize;
    upload.durationSec = duration;
    upload.channelLayout = channelLayout;
    // Progress is ignored once the meeting is no longer shown, is abandoned, or the phase has left
    // uploading. Example: sent 3 of total 8 gives 0.375, and a total of 0 is clamped to 1 to avoid
    // dividing by zero.
    upload.onProgress = [self, meetingId](int sent, int total) {
        if (!self || !self->isActiveMeeting(meetingId) || self->m_abandoned.contains(meetingId))
            return;
        if (self->m_phase.kind == Phase::Kind::uploading)
            self->setPhase(Phase::uploading(double(sent) / double(std::max(total, 1))));
    };
    std::exception_ptr uploadError;
    try {
        QCoro::Task<MeetingUploadClient::UploadResult> sending = m_uploader.upload(std::move(upload));
        const MeetingUploadClient::UploadResult result = co_await std::move(sending);
        Q_UNUSED(result)
    } catch (...) {
        uploadError = std::current_exception();
    }
    if (!self || m_abandoned.contains(meetingId))
        co_return;

    // On success the record becomes QUEUED and polling takes over.
    if (!uploadError) {
        {
            QCoro::Task<void> step = updateQuietly(meetingId, [duration](MeetingRecord &r) {
                r.status = MeetingStatus::QUEUED;
                r.durationSeconds = duration;
            });
            co_await std::move(step);
        }
        if (!self || m_abandoned.contains(meetingId))
            co_return;
        if (isActiveMeeting(meetingId))
            setPhase(Phase::processing(MeetingStatus::QUEUED));
        startPolling(meetingId);
        co_return;
    }
    // A terminal error fails the record and keeps a non-empty backend message; otherwise
    // markFailed() uses kSomethingWrong. Any other error is treated as passing and sends the
    // recording to the offline queue.
    if (isTerminalUploadError(uploadError)) {
        std::optional<QString> message;
        try {
            std::rethrow_exception(uploadError);
        } catch (const BackendError &e) {
            if (!e.message.isEmpty())
                message = e.message;
        } catch (...) {
        }
        {
            QCoro::Task<void> step = markFailed(meetingId, message);
            co_await std::move(step);
        }
        co_return;
    }
    qInfo("[Talvona] DictaphoneCoordinator: the upload failed for now; the offline queue takes the recording");
    {
        QCoro::Task<void> step = enqueueQuietly(meetingId);
        co_await std::move(step);
    }
    if (self && isActiveMeeting(meetingId))
        setPhase(Phase::of(Phase::Kind::uploadPending));
}

// ---- processing ----

void DictaphoneCoordinator::startPolling(const QString &meetingId)
{
    // At most one poller runs per meeting, and abandoned meetings never get one.
    if (m_pollers.contains(meetingId) || m_abandoned.contains(meetingId))
        return;
    // Parented to the coordinator, so the poller is destroyed with it.
    auto *poller = new MeetingPoller(meetingId, m_deps.pollInterval, m_session, this);
    m_pollers.insert(meetingId, poller);
    QPointer<DictaphoneCoordinator> self(this);
    // Each callback holds the meeting id, and a QPointer so it does nothing after the coordinator
    // is gone.
    poller->start(
        [self, meetingId](const MeetingStatusResponse &status) {
            if (self)
                self->onStatus(meetingId, status);
        },
        [self, meetingId](const MeetingFullResponse &full) {
            if (self)
                self->onDone(meetingId, full);
        },
        [self, meetingId](std::exception_ptr error) {
            if (self)
                self->onPollFailure(meetingId, error);
        });
}

void DictaphoneCoordinator::dropPoller(const QString &meetingId)
{
    // take() removes the poller from the map first, so a second drop for the same id does nothing.
    MeetingPoller *poller = m_pollers.take(meetingId);
    if (!poller)
        return;
    poller->cancel();
    // It may be the caller right now.
    poller->deleteLater();
}

QCoro::Task<void> DictaphoneCoordinator::onStatus(QString meetingId, MeetingStatusResponse status)
{
    QPointer<DictaphoneCoordinator> self(this);
    // Non-final statuses only update the phase and the record. The poller keeps running.
    const bool ends = status.status == MeetingStatus::FAILED || status.status == MeetingStatus::EXPIRED;
    if (!ends) {
        if (isActiveMeeting(meetingId))
            setPhase(Phase::processing(status.status));
        {
            QCoro::Task<void> step = updateQuietly(meetingId, [status](MeetingRecord &r) { applyStatus(r, status); });
            co_await std::move(step);
        }
        co_return;
    }
    MeetingRecord probe;
    // A scratch record serves only to get the failure text that applyStatus() writes into the real
    // record below.
    const QString text = applyStatus(probe, status).value_or(kProcessingFailed);
    {
        QCoro::Task<void> step = updateQuietly(meetingId, [status](MeetingRecord &r) { applyStatus(r, status); });
        co_await std::move(step);
    }
    if (self && isActiveMeeting(meetingId))
        setPhase(Phase::failed(text));
}

QCoro::Task<void> DictaphoneCoordinator::onDone(QString meetingId, MeetingFullResponse full)
{
    QPointer<DictaphoneCoordinator> self(this);
    const QDateTime at = now().toUTC();
    {
        QCoro::Task<void> step = updateQuietly(
            meetingId, [full, at](MeetingRecord &r) { r.applyFull(full, at, MeetingRecord::NoteFields::take); });
        co_await std::move(step);
    }
    if (!self)
        co_return;
    // Sent only after the record holds the full result.
    MeetingPoller::ack(meetingId, session()); // nobody waits for it
    if (isActiveMeeting(meetingId))
        setPhase(Phase::done(meetingId));
    // Dropped last; dropPoller() defers the deletion because this poller may be the one calling.
    dropPoller(meetingId);
}

QCoro::Task<void> DictaphoneCoordinator::onPollFailure(QString meetingId, std::exception_ptr error)
{
    QPointer<DictaphoneCoordinator> self(this);
    {
        // The poll error's text becomes the record's failure message.
        QCoro::Task<void> step = markFailed(meetingId, describe(error));
        co_await std::move(step);
    }
    if (self)
        dropPoller(meetingId);
}

QCoro::Task<void> DictaphoneCoordinator::markFailed(QString meetingId, std::optional<QString> message)
{
    QPointer<DictaphoneCoordinator> self(this);
    // No message means kSomethingWrong is stored and shown.
    const QString text = message.value_or(kSomethingWrong);
    {
        QCoro::Task<void> step = updateQuietly(meetingId, [text](MeetingRecord &r) {
            r.status = MeetingStatus::FAILED;
            r.failureMessage = text;
        });
        co_await std::move(step);
    }
    if (self && isActiveMeeting(meetingId))
        setPhase(Phase::failed(text));
}

// ---- store and queue ----

QCoro::Task<void> DictaphoneCoordinator::updateQuietly(QString meetingId, std::function<void(MeetingRecord &)> change)
{
    // Store failures are logged and swallowed, so the flows that call this keep going.
    try {
        QCoro::Task<void> writing = m_store.update(meetingId, std::move(change));
        co_await std::move(writing);
    } catch (...) {
        qWarning("[Talvona] DictaphoneCoordinator: a record change could not be saved");
    }
}

QCoro::Task<void> DictaphoneCoordinator::enqueueQuietly(QString meetingId)
{
    try {
        // Queue failures are likewise only logged, and the caller still sets uploadPending.
        QCoro::Task<void> queueing = m_queue.enqueuePending(meetingId);
        co_await std::move(queueing);
    } catch (...) {
        qWarning("[Talvona] DictaphoneCoordinator: the recording could not be marked for a later upload");
    }
}
