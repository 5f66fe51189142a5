/*
 * Drives a call recording from the start request to its processed result. begin and
 * consentAccepted lead through the screen-permission check, the monitor-source lookup, the profile
 * fetch and a one-second countdown to startRecording, which opens the meeting on the backend (or
 * under a local id when that fails), writes its store record and starts the recorder.
 * stopAndUpload finishes the file, measures it and either uploads it or hands it to the upload
 * queue, after which one MeetingPoller per meeting reports status until the results arrive. Each
 * asynchronous step keeps the m_generation value it started with and stops once cancel or
 * dismissResult has raised it, and a QPointer guard ends steps whose coordinator is gone.
 */
#include "Features/Meetings/Capture/MeetingCoordinator.h"

#include "Core/Net/BackendError.h"
#include "Core/Net/DecodingError.h"
#include "Core/Net/TransportError.h"
#include "Core/Probes/ScreenRecordingPermission.h"
#include "Core/Probes/ScreenRecordingPermissionMonitor.h"
#include "Features/Meetings/Capture/M4aRemuxer.h"
#include "Features/Meetings/Capture/MeetingRecorderError.h"
#include "Features/Meetings/Model/MeetingId.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingStoreError.h"
#include "Features/Meetings/Sync/MeetingUploadError.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "Features/Meetings/Sync/WorkerCall.h"
#include "Platform/Audio/AudioCapture.h"
#include "Storage/Settings/AppSettings.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <cmath>
#include <stdexcept>

namespace {

// Shown both when the source lookup returns an empty name and when startCountdown finds no picked
// display.
const QString kNoDisplay = QStringLiteral("Не найден дисплей для записи звука.");
// The last resort of describe and markFailed when an error carries no usable text.
const QString kFallbackFailure = QStringLiteral("Что-то пошло не так");

// Thrown from the upload's progress callback to end an upload that was cancelled.
struct UploadAbandoned : std::exception
{
    const char *what() const noexcept override { return "upload abandoned"; }
};

// Built on first use as a function-local static; it runs the audio-server lookup, the file
// measuring and the recovery scan of interrupted recordings, so these blocking calls stay off the
// interface thread.
QThreadPool &workers()
{
    static QThreadPool pool;
    return pool;
}

// A failed server connection throws inside the job. loadDisplayAndProceed catches whatever the
// awaited lookup throws and shows it as a preparation failure, while an empty monitor name comes
// back as a value and is shown as kNoDisplay.
QCoro::Task<QString> findDefaultMonitor()
{
    // The shared adapter is made here, on the interface thread; its calls
    // may then run anywhere.
    AudioCapture *capture = &AudioCapture::shared();
    auto job = WorkerCall::start(&workers(), [capture] {
        QString why;
        if (!capture->connectServer(&why))
            throw std::runtime_error(QStringLiteral("звуковой сервер недоступен").toStdString());
        return capture->defaultMonitorName();
    });
    co_return WorkerCall::take(co_await job);
}

// One channel (or a reported zero) gives mono and more give stereo. A file that cannot be measured
// is also called stereo, which is the layout the default recorder hook starts with.
QCoro::Task<QString> measureLayout(QString path)
{
    auto job = WorkerCall::start(&workers(), [path] { return M4aRemuxer::measure(path); });
    const M4aRemuxer::Result result = WorkerCall::take(co_await job);
    if (!result.ok)
        co_return QStringLiteral("stereo");
    co_return result.channels <= 1 ? QStringLiteral("mono") : QStringLiteral("stereo");
}

// Only these two codes count as signed out. onFailure then stops polling the meeting without
// writing FAILED to its record.
bool isAuthFailure(const BackendError &e)
{
    return e.code == QLatin1String("session_expired") || e.code == QLatin1String("not_logged_in");
}

// Phases in which the call recording has not yet been handed to an upload or
// the queue: cancelling one discards it.
bool discardsOnCancel(MeetingCoordinator::Phase::Kind kind)
{
    using K = MeetingCoordinator::Phase::Kind;
    // Any other phase, uploadPending for instance, keeps the meeting, because by then the queue or
    // a poller is responsible for it.
    switch (kind) {
    case K::consent:
    case K::waitingForScreenPermission:
    case K::profilePicker:
    case K::countdown:
    case K::recording:
    case K::stopping:
    case K::uploading:
        return true;
    default:
        return false;
    }
}

// Copies out a BackendError if that is what the pointer holds; any other exception gives nullopt.
// rethrow_exception needs a non-null pointer, and both callers pass one only after a failure was
// captured.
std::optional<BackendError> backendErrorOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// Built with an empty Environment, so the constructor fills in the real permission, recorder and
// layout hooks and the system clock, and store() and queue() fall back to the shared instances.
MeetingCoordinator &MeetingCoordinator::shared()
{
    static MeetingCoordinator coordinator { Environment {} };
    return coordinator;
}

// Each hook left empty gets its real implementation, so a test sets only the ones it replaces. The
// recorder hooks capture this and call m_recorder, so they are valid only while the coordinator
// lives.
MeetingCoordinator::MeetingCoordinator(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_clock(m_env.clock ? *m_env.clock : MeetingClock::system())
    , m_uploader(m_env.session)
{
    SystemAudio &audio = m_env.systemAudio;
    if (!audio.isGrantedCached)
        audio.isGrantedCached = [] { return ScreenRecordingPermission::isGrantedCached(); };
    if (!audio.probe)
        audio.probe = [] { return ScreenRecordingPermission::probeReal(); };
    if (!audio.request)
        audio.request = [] { ScreenRecordingPermission::request(); };
    if (!audio.resetMonitor)
        audio.resetMonitor = [] { ScreenRecordingPermissionMonitor::shared().reset(); };
    if (!audio.findSource)
        audio.findSource = [] { return findDefaultMonitor(); };

    Recorder &rec = m_env.recorder;
    if (!rec.start)
        rec.start = [this](QString path) { return m_recorder.start(std::move(path), MeetingRecorder::Layout::Stereo); };
    if (!rec.stop)
        rec.stop = [this] { return m_recorder.stop(); };
    if (!rec.cancel)
        rec.cancel = [this] { return m_recorder.cancel(); };
    if (!rec.elapsed)
        rec.elapsed = [this] { return m_recorder.elapsed(); };
    if (!m_env.channelLayoutOf)
        m_env.channelLayoutOf = [](QString path) { return measureLayout(std::move(path)); };

    // Installs no-op profile hooks until real ones are set. The start road can then call fetch and
    // list without checks, and with an empty list it goes straight to the countdown.
    setProfiles({});
    // Meetings uploaded later by the queue are followed from here.
    QPointer<MeetingCoordinator> self(this);
    // The queue may call back at any time later; the QPointer check makes a call that arrives
    // after the coordinator is destroyed do nothing.
    queue().setStartPolling([self](const QString &id) {
        if (self)
            self->startPolling(id);
    });
}

MeetingCoordinator::~MeetingCoordinator() = default;

// Looked up on each call rather than stored: an injected store is used when the environment has
// one, the process-wide store otherwise. queue() below follows the same rule.
MeetingStore &MeetingCoordinator::store() { return m_env.store ? *m_env.store : MeetingStore::shared(); }

MeetingUploadQueue &MeetingCoordinator::queue() { return m_env.queue ? *m_env.queue : MeetingUploadQueue::shared(); }

// Each missing profile hook becomes a harmless default (nothing fetched, an empty list, no
// selection), so the rest of the flow never checks whether a hook is set.
void MeetingCoordinator::setProfiles(Profiles profiles)
{
    if (!profiles.fetch)
        profiles.fetch = []() -> QCoro::Task<void> { co_return; };
    if (!profiles.list)
        profiles.list = [] { return QList<DestinationProfile> {}; };
    if (!profiles.select)
        profiles.select = [](const QString &) {};
    if (!profiles.effectiveId)
        profiles.effectiveId = [] { return std::optional<QString> {}; };
    if (!profiles.selectedOrDefaultName)
        profiles.selectedOrDefaultName = [] { return std::optional<QString> {}; };
    m_profiles = std::move(profiles);
}

QList<MeetingCoordinator::DestinationProfile> MeetingCoordinator::profiles() const { return m_profiles.list(); }

// Emits only on a real change, so an upload progress value equal to the current one sends no
// signal.
void MeetingCoordinator::setPhase(const Phase &phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged(m_phase);
}

void MeetingCoordinator::setActiveMeetingId(std::optional<QString> id)
{
    if (id == m_activeMeetingId)
        return;
    m_activeMeetingId = std::move(id);
    Q_EMIT activeMeetingIdChanged();
}

// Background work on a meeting (upload progress, polling, failures) changes the visible phase only
// while that meeting is the active one; for other meetings only their records change.
void MeetingCoordinator::setPhaseFor(const QString &meetingId, const Phase &phase)
{
    if (m_activeMeetingId == meetingId)
        setPhase(phase);
}

// The catch order picks the most specific text. A BackendError gives its message, else its code,
// else the fallback; the known error types give their own texts; any other std::exception gives
// what(); a non-standard throw or a null pointer gives the fallback.
QString MeetingCoordinator::describe(const std::exception_ptr &error)
{
    if (!error)
        return kFallbackFailure;
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        return !e.message.isEmpty() ? e.message : (!e.code.isEmpty() ? e.code : kFallbackFailure);
    } catch (const TransportError &e) {
        return e.userMessage();
    } catch (const DecodingError &) {
        return QStringLiteral("Сервер прислал ответ, который не удалось прочитать");
    } catch (const MeetingUploadError &e) {
        return e.description;
    } catch (const MeetingStoreError &) {
        return QStringLiteral("не удалось сохранить данные встречи");
    } catch (const MeetingRecorderError &e) {
        return e.description();
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? kFallbackFailure : text;
    } catch (...) {
    }
    return kFallbackFailure;
}

// ---- The start road -------------------------------------------------------

void MeetingCoordinator::begin()
{
    using K = Phase::Kind;
    // A new start is taken only from idle or canceled, and only while no cancel or earlier start
    // road is in flight, so a second click during the road is dropped.
    if ((m_phase.kind != K::idle && m_phase.kind != K::canceled) || m_canceling || m_startRoadRunning)
        return;
    if (!AppSettings::shared().meetingConsentAccepted()) {
        setPhase(Phase::of(K::consent));
        return;
    }
    startAfterConsent();
}

void MeetingCoordinator::consentAccepted()
{
    AppSettings::shared().setMeetingConsentAccepted(true);
    // The time of acceptance comes from the injected clock, so a test can check it.
    AppSettings::shared().setMeetingConsentAcceptedAt(m_clock.now());
    // Only a start that waits for the consent goes on: a late click of a
    // stale sheet must not start a recording after a cancel or a second one.
    if (m_phase.kind == Phase::Kind::consent)
        startAfterConsent();
}

void MeetingCoordinator::startAfterConsent()
{
    if (m_startRoadRunning || m_canceling)
        return;
    // Set before the road starts so a repeated call cannot start a second one. The road clears it
    // wherever it settles on a phase; when it stops because it was superseded, cancel or
    // dismissResult has already cleared it.
    m_startRoadRunning = true;
    // The returned task is not awaited; the road runs on by itself and reports only through the
    // phase.
    runStartRoad(m_generation, true);
}

QCoro::Task<void> MeetingCoordinator::runStartRoad(quint64 generation, bool probe)
{
    QPointer<MeetingCoordinator> self(this);
    // With probe false, as after permissionGranted, both the cached check and the probe are
    // skipped and the road goes straight to the display lookup.
    bool granted = !probe || m_env.systemAudio.isGrantedCached();
    if (!granted) {
        try {
            // A probe that throws counts as not granted, so the user is asked for the permission
            // rather than shown an error.
            granted = co_await m_env.systemAudio.probe();
        } catch (...) {
            granted = false;
        }
        // A cancelled start leaves the flag to the cancel (and to a newer start).
        if (!self || !isCurrent(generation))
            co_return;
        if (!granted) {
            // Stays set while the start waits for the permission; permissionGranted, cancel and a
            // successful or failed display lookup clear it.
            AppSettings::shared().setPendingMeetingStart(true);
            m_env.systemAudio.resetMonitor();
            m_env.systemAudio.request();
            m_startRoadRunning = false;
            setPhase(Phase::of(Phase::Kind::waitingForScreenPermission));
            co_return;
        }
    }
    co_await loadDisplayAndProceed(generation);
}

void MeetingCoordinator::permissionGranted()
{
    // Resumes only the start that is waiting for this permission, and only when no road or cancel
    // is running, so a repeated grant notice starts at most one road.
    if (m_phase.kind != Phase::Kind::waitingForScreenPermission || m_startRoadRunning || m_canceling)
        return;
    AppSettings::shared().setPendingMeetingStart(false);
    m_env.systemAudio.resetMonitor();
    m_startRoadRunning = true;
    runStartRoad(m_generation, false);
}

QCoro::Task<void> MeetingCoordinator::loadDisplayAndProceed(quint64 generation)
{
    QPointer<MeetingCoordinator> self(this);
    QString source;
    std::exception_ptr failure;
    try {
        source = co_await m_env.systemAudio.findSource();
    } catch (...) {
        failure = std::current_exception();
    }
    // The lookup may take a while; a cancel or a dismiss in the meantime raised the generation,
    // and this road then stops without touching the phase.
    if (!self || !isCurrent(generation))
        co_return;
    if (failure) {
        m_startRoadRunning = false;
        AppSettings::shared().setPendingMeetingStart(false);
        setPhase(Phase::failed(QStringLiteral("Не удалось подготовить запись: ") + describe(failure)));
        co_return;
    }
    if (source.isEmpty()) {
        m_startRoadRunning = false;
        setPhase(Phase::failed(kNoDisplay));
        co_return;
    }
    // In this file the name is only checked for being non-empty by startCountdown and cleared by
    // cancel and dismissResult.
    m_pickedDisplay = source;
    AppSettings::shared().setPendingMeetingStart(false);

    try {
        co_await m_profiles.fetch();
    } catch (...) {
        // Only the loading ends; whatever list there is stays.
    }
    if (!self || !isCurrent(generation))
        co_return;
    m_startRoadRunning = false;
    // Two or more profiles need a choice from the user; with zero or one the countdown starts at
    // once and effectiveId decides the destination.
    if (m_profiles.list().size() >= 2) {
        setPhase(Phase::of(Phase::Kind::profilePicker));
        co_return;
    }
    startCountdown();
}

void MeetingCoordinator::confirmProfile(const std::optional<QString> &profileId)
{
    // A nullopt id keeps the current selection; the countdown starts either way.
    if (m_phase.kind != Phase::Kind::profilePicker || m_canceling)
        return;
    if (profileId)
        m_profiles.select(*profileId);
    startCountdown();
}

// Reached from the start road and from confirmProfile. The cached permission is checked once more
// here, and if it is no longer granted the flow goes back to waiting and asks again instead of
// counting down.
void MeetingCoordinator::startCountdown()
{
    if (m_pickedDisplay.isEmpty()) {
        setPhase(Phase::failed(kNoDisplay));
        return;
    }
    if (!m_env.systemAudio.isGrantedCached()) {
        setPhase(Phase::of(Phase::Kind::waitingForScreenPermission));
        m_env.systemAudio.resetMonitor();
        m_env.systemAudio.request();
        return;
    }
    // Destroying the previous handle cancels any tick still pending from an earlier countdown.
    m_countdown.reset();
    // For a start value of 3 the phase shows 3, then 2, then 1, one second apart, and recording
    // begins one second after 1 is shown, three seconds in all.
    countdownStep(countdownSeconds, m_generation);
}

void MeetingCoordinator::countdownStep(int secondsRemaining, quint64 generation)
{
    setPhase(Phase::countdown(secondsRemaining));
    // Assigning the next handle destroys the one whose call is running. The system clock runs
    // calls from a queued invocation, so this does not delete a timer inside its own signal.
    m_countdown = m_clock.schedule(std::chrono::seconds(1), [this, secondsRemaining, generation] {
        // A cancel or dismiss during the countdown raises the generation, so a tick that still
        // fires does nothing.
        if (!isCurrent(generation))
            return;
        if (secondsRemaining > 1) {
            countdownStep(secondsRemaining - 1, generation);
            return;
        }
        m_countdown.reset();
        // The countdown handle is dropped first; startRecording runs without being awaited and
        // reports through the phase.
        startRecording(generation);
    });
}

// Opens the meeting, writes its record, then starts the recorder. After every await the generation
// is checked again, and each failure undoes only what was already made: the server meeting, the
// record, or both.
QCoro::Task<void> MeetingCoordinator::startRecording(quint64 generation)
{
    QPointer<MeetingCoordinator> self(this);
    MeetingUploadClient::InitiateBody body;
    body.profileId = m_profiles.effectiveId();

    QString id;
    bool offline = false;
    try {
        // An error that isTerminalUploadError treats as final ends the start; any other backend
        // error, and any other throw besides DecodingError, lets the recording go on offline under
        // a local id for the queue to open later.
        auto initiate = m_uploader.initiate(body);
        id = (co_await initiate).meetingId;
    } catch (const BackendError &e) {
        if (isTerminalUploadError(e)) {
            if (self && isCurrent(generation))
                setPhase(Phase::failed(e.message.isEmpty() ? QStringLiteral("Не удалось начать сессию.") : e.message));
            co_return;
        }
        offline = true;
    } catch (const DecodingError &e) {
        // A reply without a usable meeting id: the meeting cannot be named,
        // so recording under another id would leave it orphaned.
        qWarning().noquote() << QStringLiteral("[Talvona] meeting initiate: ") + e.description.left(300);
        if (self && isCurrent(generation))
            setPhase(Phase::failed(QStringLiteral("Не удалось начать сессию.")));
        co_return;
    } catch (...) {
        offline = true;
    }
    if (!self)
        co_return;
    // The generation is checked only after the id is known, so a meeting the backend opened for a
    // cancelled start can be deleted there.
    if (!isCurrent(generation)) {
        // Cancelled while the backend opened the meeting.
        if (!offline)
            co_await MeetingPoller::deleteServerSide(id, m_env.session);
        co_return;
    }
    // Elsewhere, ids starting with local- are taken as never opened on the backend when no record
    // says otherwise.
    if (offline)
        id = MeetingId::makeLocal();
    setActiveMeetingId(id);

    // Whole seconds, as the record file keeps it.
    const QDateTime createdAt = QDateTime::fromSecsSinceEpoch(m_clock.now().toSecsSinceEpoch(), Qt::UTC);
    m_activeCreatedAt = createdAt;
    // The record is written before the recorder starts, as UPLOADING with zero duration, so a
    // recording cut off by a quit or crash leaves a record that resumePolling can find and queue.
    MeetingRecord record(id, MeetingStatus::UPLOADING, createdAt, 0, std::nullopt, std::nullopt, MeetingSource::call,
        std::nullopt, store().audioPath(id));
    // An offline record is marked as not opened on the backend, which later sends it to the queue
    // instead of a direct upload.
    if (offline)
        record.serverInitiated = false;
    std::exception_ptr storeFailure;
    try {
        co_await store().upsert(record);
    } catch (...) {
        storeFailure = std::current_exception();
    }
    if (!self || !isCurrent(generation))
        co_return; // cancel removes what exists of the meeting
    if (storeFailure) {
        // Without its record a recording could never be uploaded or found.
        setPhase(Phase::failed(QStringLiteral("Не удалось запустить запись: ") + describe(storeFailure)));
        setActiveMeetingId(std::nullopt);
        if (!offline)
            co_await MeetingPoller::deleteServerSide(id, m_env.session);
        co_return;
    }

    std::exception_ptr startFailure;
    try {
        // The recorder writes to the store's own path for this meeting, the same path
        // resumePolling checks for interrupted recordings.
        co_await m_env.recorder.start(store().audioPath(id));
    } catch (...) {
        startFailure = std::current_exception();
    }
    if (!self || !isCurrent(generation))
        co_return; // cancel stops the recorder and removes the meeting
    if (startFailure) {
        setPhase(Phase::failed(QStringLiteral("Не удалось запустить запись: ") + describe(startFailure)));
        setActiveMeetingId(std::nullopt);
        // Only an online meeting is also deleted on the backend.
        co_await discardMeeting(id, !offline);
        co_return;
    }
    // The start time shown with the recording comes from the clock now, after the recorder has
    // started.
    setPhase(Phase::recording(m_profiles.selectedOrDefaultName(), m_clock.now()));
}

// ---- Cancel ---------------------------------------------------------------

void MeetingCoordinator::cancel()
{
    // Raising the generation makes every step started earlier stop at its next check, including a
    // countdown tick or an upload in progress.
    const quint64 generation = ++m_generation;
    m_countdown.reset();
    m_startRoadRunning = false;
    // Blocks begin, consent, permission, the profile choice and stopping until finishCancel
    // finishes for the newest cancel.
    m_canceling = true;
    // Both are captured before finishCancel clears the active id and sets the canceled phase.
    const std::optional<QString> id = m_activeMeetingId;
    // For example, a cancel during uploadPending keeps the meeting queued, while a cancel during
    // recording removes it.
    const bool discard = discardsOnCancel(m_phase.kind);
    AppSettings::shared().setPendingMeetingStart(false);
    finishCancel(generation, id, discard);
}

QCoro::Task<void> MeetingCoordinator::finishCancel(quint64 generation, std::optional<QString> meetingId, bool discard)
{
    QPointer<MeetingCoordinator> self(this);
    // The recorder is cancelled and awaited before anything of the meeting is removed.
    co_await m_env.recorder.cancel();
    if (!self)
        co_return;
    bool serverInitiated = false;
    if (discard && meetingId) {
        const auto record = store().record(*meetingId);
        // The record's flag decides; without a record the id is judged by its prefix, local-
        // meaning never opened on the backend.
        serverInitiated = record ? record->isServerInitiated() : !meetingId->startsWith(QLatin1String("local-"));
        dropPoller(*meetingId);
    }
    // When two cancels overlap, only the newest resets the state: the older one, finishing later,
    // leaves m_canceling to the newer one.
    if (isCurrent(generation)) {
        m_canceling = false;
        setActiveMeetingId(std::nullopt);
        m_pickedDisplay.clear();
        setPhase(Phase::of(Phase::Kind::canceled));
    }
    // The phase is already canceled, so the backend delete and the record removal do not hold up
    // the interface.
    if (discard && meetingId)
        co_await discardMeeting(*meetingId, serverInitiated);
}

// The backend copy is deleted first, then the local record; a failure to remove the record is only
// logged.
QCoro::Task<void> MeetingCoordinator::discardMeeting(QString meetingId, bool serverInitiated)
{
    QPointer<MeetingCoordinator> self(this);
    if (serverInitiated)
        co_await MeetingPoller::deleteServerSide(meetingId, m_env.session);
    if (!self)
        co_return;
    try {
        co_await store().remove(meetingId);
    } catch (...) {
        qWarning().noquote()
            << QStringLiteral("[Talvona] meetings: could not remove discarded meeting %1").arg(meetingId);
    }
}

// ---- Stop and upload -------------------------------------------------------

void MeetingCoordinator::stopAndUpload()
{
    if (m_phase.kind != Phase::Kind::recording || m_canceling)
        return;
    setPhase(Phase::of(Phase::Kind::stopping));
    // Returns at once; the stop begins on the next turn, and only while it is
    // still wanted (no cancel, no other phase set meanwhile).
    const quint64 generation = m_generation;
    // Both are captured now, so the stop works on the meeting that was recording even if the
    // active id changes before the next turn.
    const std::optional<QString> meetingId = m_activeMeetingId;
    QMetaObject::invokeMethod(
        this,
        [this, generation, meetingId] {
            if (isCurrent(generation) && m_phase.kind == Phase::Kind::stopping)
                runStopAndUpload(generation, meetingId);
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> MeetingCoordinator::runStopAndUpload(quint64 generation, std::optional<QString> meetingId)
{
    QPointer<MeetingCoordinator> self(this);
    QString audioPath;
    std::exception_ptr failure;
    try {
        audioPath = co_await m_env.recorder.stop();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Worked out before the generation check, using the same rule as finishCancel, since both the
    // cancel branch and the failure branch need it.
    const bool serverInitiated = meetingId && store().record(*meetingId)
        ? store().record(*meetingId)->isServerInitiated()
        : meetingId && !meetingId->startsWith(QLatin1String("local-"));
    if (!isCurrent(generation)) {
        // Cancelled while the file was being finished: it goes with the meeting.
        if (meetingId)
            co_await discardMeeting(*meetingId, serverInitiated);
        co_return;
    }
    // If the recorder fails but the file exists, the meeting and its file stay and the phase shows
    // the error; with no file, the active id is cleared and the meeting is discarded.
    if (failure) {
        setPhase(Phase::failed(describe(failure)));
        // A meeting left without audio would be followed and shown forever.
        if (meetingId && !QFileInfo::exists(store().audioPath(*meetingId))) {
            setActiveMeetingId(std::nullopt);
            co_await discardMeeting(*meetingId, serverInitiated);
        }
        co_return;
    }
    if (!meetingId) {
        setPhase(Phase::failed(QStringLiteral("Не найден ID встречи")));
        co_return;
    }
    co_await proceedToUpload(generation, *meetingId, audioPath);
}

QCoro::Task<void> MeetingCoordinator::proceedToUpload(quint64 generation, QString id, QString audioPath)
{
    QPointer<MeetingCoordinator> self(this);
    // The duration is truncated and kept at least 1: 42.9 seconds gives 42, 0.4 gives 0 and then
    // 1, and NaN or infinity gives 1.
    const double elapsed = m_env.recorder.elapsed();
    const qint64 duration = std::max<qint64>(1, std::isfinite(elapsed) ? qint64(std::trunc(elapsed)) : 1);
    QString layout = QStringLiteral("stereo");
    // A failed measurement keeps stereo, the layout the default recorder records.
    try {
        layout = co_await m_env.channelLayoutOf(audioPath);
    } catch (...) {
    }
    if (!self)
        co_return;
    std::function<void(MeetingRecord &)> change = [duration, layout](MeetingRecord &r) {
        r.durationSeconds = duration;
        r.channelLayout = layout;
    };
    co_await updateQuietly(id, std::move(change));
    if (!self)
        co_return;
    const auto record = store().record(id);
    // A meeting without a record is treated as opened on the backend, so it is uploaded directly.
    const bool serverInitiated = record ? record->isServerInitiated() : true;
    if (!isCurrent(generation)) {
        co_await discardMeeting(id, serverInitiated);
        co_return;
    }
    // An offline meeting has no server id to upload to; the queue opens it on the backend and
    // uploads it later.
    if (!serverInitiated) {
        auto enqueue = queue().enqueuePending(id);
        co_await enqueue;
        if (self)
            setPhaseFor(id, Phase::of(Phase::Kind::uploadPending));
        co_return;
    }

    setPhaseFor(id, Phase::uploading(0));
    MeetingUploadClient::Upload upload;
    upload.meetingId = id;
    upload.filePath = audioPath;
    upload.chunkSize = MeetingUploadClient::chunkSize;
    upload.durationSec = duration;
    upload.channelLayout = layout;
    // With done 3 and total 8 the phase shows 0.375; a total of 0 is divided by 1 instead.
    upload.onProgress = [self, id, generation](int done, int total) {
        if (!self || !self->isCurrent(generation))
            throw UploadAbandoned();
        self->setPhaseFor(id, Phase::uploading(double(done) / double(std::max(total, 1))));
    };
    std::exception_ptr failure;
    try {
        auto running = m_uploader.upload(std::move(upload));
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // The meeting was cancelled during the upload; it was opened on the backend, so it is deleted
    // there as well as locally.
    if (!isCurrent(generation)) {
        co_await discardMeeting(id, true);
        co_return;
    }
    // A finished upload makes the record QUEUED and starts the status poller for it.
    if (!failure) {
        std::function<void(MeetingRecord &)> change = [duration](MeetingRecord &r) {
            r.status = MeetingStatus::QUEUED;
            r.durationSeconds = duration;
        };
        co_await updateQuietly(id, std::move(change));
        if (!self)
            co_return;
        setPhaseFor(id, Phase::processing(MeetingStatus::QUEUED));
        startPolling(id);
        co_return;
    }
    // A final backend error marks the meeting failed; any other failure, such as a dropped
    // connection, leaves the upload to the queue.
    if (const auto backend = backendErrorOf(failure); backend && isTerminalUploadError(*backend)) {
        co_await markFailed(id, backend->message);
        co_return;
    }
    auto enqueue = queue().enqueuePending(id);
    co_await enqueue;
    if (self)
        setPhaseFor(id, Phase::of(Phase::Kind::uploadPending));
}

// Writes FAILED with the text to the record, then shows it only if this meeting is the active one.
QCoro::Task<void> MeetingCoordinator::markFailed(QString meetingId, std::optional<QString> message)
{
    QPointer<MeetingCoordinator> self(this);
    // A failure without words still tells the user something.
    const QString text = message && !message->isEmpty() ? *message : kFallbackFailure;
    std::function<void(MeetingRecord &)> change = [text](MeetingRecord &r) {
        r.status = MeetingStatus::FAILED;
        r.failureMessage = text;
    };
    co_await updateQuietly(meetingId, std::move(change));
    if (!self)
        co_return;
    // Only the meeting shown may change the phase, and never a recording
    // that still runs.
    using K = Phase::Kind;
    if (m_phase.kind != K::recording && m_phase.kind != K::stopping && m_phase.kind != K::countdown)
        setPhaseFor(meetingId, Phase::failed(text));
}

// Used for record edits whose failure must not stop the flow; a failed write is dropped, whereas
// the upsert in startRecording ends the start when it fails.
QCoro::Task<void> MeetingCoordinator::updateQuietly(QString meetingId, std::function<void(MeetingRecord &)> change)
{
    try {
        auto task = store().update(std::move(meetingId), std::move(change));
        co_await task;
    } catch (...) {
        // The record stays as it was; the step goes on.
    }
}

// ---- Status polling ---------------------------------------------------------

void MeetingCoordinator::startPolling(const QString &meetingId)
{
    // Runs before the duplicate check, so the sheet can follow a moved meeting even when it is
    // already being polled.
    followMovedMeeting(meetingId);
    // One poller per meeting; a second call for the same id does nothing.
    if (m_pollers.count(meetingId))
        return;
    // A fresh start of polling gets a fresh count of failed result fetches.
    m_fullFetchFailures.remove(meetingId);
    startPoller(meetingId);
}

void MeetingCoordinator::followMovedMeeting(const QString &serverId)
{
    // The queue opens a recording made offline on the backend and moves its
    // record to the server's id; the sheet showing it follows it there.
    if (m_phase.kind != Phase::Kind::uploadPending || !m_activeMeetingId || *m_activeMeetingId == serverId
        || !m_activeMeetingId->startsWith(QLatin1String("local-")) || store().record(*m_activeMeetingId))
        return;
    const auto moved = store().record(serverId);
    if (moved && m_activeCreatedAt.isValid() && moved->createdAt == m_activeCreatedAt
        && moved->sourceKind() == MeetingSource::call)
        setActiveMeetingId(serverId);
}

void MeetingCoordinator::startPoller(const QString &meetingId)
{
    // operator[] creates an empty slot for a new id; a retry from onFailure finds the existing
    // poller and starts it again.
    auto &slot = m_pollers[meetingId];
    if (!slot)
        slot = std::make_unique<MeetingPoller>(meetingId, m_env.pollInterval, m_env.session);
    QPointer<MeetingCoordinator> self(this);
    const QString id = meetingId;
    // Each callback carries the id and a QPointer, so a result that arrives after the coordinator
    // is destroyed is dropped.
    slot->start(
        [self, id](const MeetingStatusResponse &s) {
            if (self)
                self->onStatus(id, s);
        },
        [self, id](const MeetingFullResponse &f) {
            if (self)
                self->onDone(id, f);
        },
        [self, id](std::exception_ptr e) {
            if (self)
                self->onFailure(id, e);
        });
}

void MeetingCoordinator::dropPoller(const QString &meetingId)
{
    // Erasing the retry handle also cancels a pending retry of the results fetch.
    m_pollRetries.erase(meetingId);
    auto it = m_pollers.find(meetingId);
    if (it == m_pollers.end())
        return;
    // The poller may be calling us right now: it goes on a later turn.
    MeetingPoller *poller = it->second.release();
    m_pollers.erase(it);
    poller->cancel();
    poller->deleteLater();
}

QCoro::Task<void> MeetingCoordinator::onStatus(QString id, MeetingStatusResponse s)
{
    QPointer<MeetingCoordinator> self(this);
    // The failure text is, in this order, the error's message, its code, or a fixed text for
    // EXPIRED or FAILED.
    if (s.status == MeetingStatus::FAILED || s.status == MeetingStatus::EXPIRED) {
        QString text;
        if (s.error && s.error->message)
            text = *s.error->message;
        else if (s.error)
            text = s.error->code;
        else
            text = s.status == MeetingStatus::EXPIRED ? QStringLiteral("Срок хранения истёк")
                                                      : QStringLiteral("Обработка не удалась");
        // The loop has ended; a later resubmission may follow the meeting again.
        dropPoller(id);
        const std::optional<QString> code = s.error ? std::optional<QString>(s.error->code) : std::optional<QString>();
        const MeetingStatus status = s.status;
        std::function<void(MeetingRecord &)> change = [status, code, text](MeetingRecord &r) {
            r.status = status;
            r.failureCode = code;
            r.failureMessage = text;
        };
        co_await updateQuietly(id, std::move(change));
        if (self)
            setPhaseFor(id, Phase::failed(text));
        co_return;
    }
    // Any other status, DONE included, shows as processing here; onDone moves the phase to done
    // once the full results are stored.
    setPhaseFor(id, Phase::processing(s.status));
    // DONE is written with the results themselves, so that a record never
    // says DONE without them.
    const MeetingStatus status = s.status;
    const auto speakers = s.detectedSpeakers;
    const auto title = s.title;
    // Speakers are replaced even when empty, while the title is overwritten only when one came.
    std::function<void(MeetingRecord &)> change = [status, speakers, title](MeetingRecord &r) {
        if (status != MeetingStatus::DONE)
            r.status = status;
        r.detectedSpeakers = speakers;
        if (title)
            r.title = title;
    };
    co_await updateQuietly(id, std::move(change));
}

QCoro::Task<void> MeetingCoordinator::onDone(QString id, MeetingFullResponse f)
{
    QPointer<MeetingCoordinator> self(this);
    // The loop is over, so the poller and the failure count go before the results are stored.
    dropPoller(id);
    m_fullFetchFailures.remove(id);
    const QDateTime now = m_clock.now();
    // The same now is used for the whole change, read once before the write.
    std::function<void(MeetingRecord &)> change = [f, now](MeetingRecord &r) { r.applyFull(f, now); };
    co_await updateQuietly(id, std::move(change));
    if (!self)
        co_return;
    // The ack is sent after the attempt to store the results, and the phase turns to done.
    MeetingPoller::ack(id, m_env.session);
    setPhaseFor(id, Phase::done(id));
}

QCoro::Task<void> MeetingCoordinator::onFailure(QString id, std::exception_ptr error)
{
    QPointer<MeetingCoordinator> self(this);
    // The text is worked out once and used by both the signed-out branch and markFailed.
    const QString text = describe(error);
    bool final = false;
    bool signedOut = false;
    // A 404 or 410, or an upload error, is final; an auth failure means signed out; anything else,
    // like a timeout, is retried.
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        signedOut = isAuthFailure(e);
        final = e.status == 404 || e.status == 410;
    } catch (const MeetingUploadError &) {
        final = true;
    } catch (...) {
    }

    if (signedOut) {
        // The meeting stays in flight: the next sign-in or launch follows it again.
        dropPoller(id);
        using K = Phase::Kind;
        if (m_phase.kind != K::recording && m_phase.kind != K::stopping && m_phase.kind != K::countdown)
            setPhaseFor(id, Phase::failed(text));
        co_return;
    }
    // With fullFetchAttempts of 3, the first and second failures are retried one poll interval
    // later, and the third marks the meeting failed.
    if (!final && ++m_fullFetchFailures[id] < fullFetchAttempts) {
        // The results of a finished meeting could not be fetched: asked again
        // one interval later, without losing them to a FAILED record.
        m_pollRetries[id] = m_clock.schedule(m_env.pollInterval, [this, id] {
            m_pollRetries.erase(id);
            if (m_pollers.count(id))
                startPoller(id);
        });
        co_return;
    }
    dropPoller(id);
    m_fullFetchFailures.remove(id);
    co_await markFailed(id, text);
}

void MeetingCoordinator::resumeBackgroundPollingIfNeeded() { resumePolling(); }

QCoro::Task<void> MeetingCoordinator::resumePolling()
{
    QPointer<MeetingCoordinator> self(this);
    // Records are read only after the store has loaded, so no meeting is missed.
    auto loaded = store().waitUntilLoaded();
    co_await loaded;
    if (!self)
        co_return;
    // A call still UPLOADING without an upload state was being recorded when
    // the program ended: its audio (completed on quit, or left fragmented by
    // a crash) still has to go up, which polling would wait for forever.
    struct Interrupted
    {
        QString id;
        QString path;
        bool present = false;
        MeetingRecorder::Recovery recovery;
    };
    QList<Interrupted> interrupted;
    const QList<MeetingRecord> records = store().meetings();
    for (const MeetingRecord &r : records) {
        // Skips settled meetings, those the queue already holds an upload state for, and the
        // meeting on screen.
        if (!isInFlight(r.status) || r.uploadState || r.meetingId == m_activeMeetingId)
            continue;
        if (r.status == MeetingStatus::UPLOADING && r.sourceKind() == MeetingSource::call)
            interrupted.append({ r.meetingId, store().audioPath(r.meetingId) });
        else
            startPolling(r.meetingId);
    }
    if (interrupted.isEmpty())
        co_return;
    // The file checks and the recovery run on a worker; the list is copied into the job and
    // returned filled in.
    auto job = WorkerCall::start(&workers(), [interrupted]() mutable {
        for (Interrupted &i : interrupted) {
            i.present = !i.path.isEmpty() && QFileInfo::exists(i.path);
            if (i.present)
                i.recovery = MeetingRecorder::recoverInterrupted(i.path);
        }
        return interrupted;
    });
    const QList<Interrupted> found = WorkerCall::take(co_await job);
    if (!self)
        co_return;
    for (const Interrupted &i : found) {
        // With no audio file left, the meeting can only be polled.
        if (!i.present) {
            startPolling(i.id);
            continue;
        }
        qInfo().noquote()
            << QStringLiteral("[Talvona] meetings: %1 was interrupted while recording; queued for upload").arg(i.id);
        // A recovery of 0.6 seconds gives 0 and then 1. Only a missing duration or layout is
        // filled in, so values the record already has stay.
        if (i.recovery.ok) {
            const qint64 duration = std::max<qint64>(1, qint64(i.recovery.durationSec));
            const QString layout = i.recovery.channels <= 1 ? QStringLiteral("mono") : QStringLiteral("stereo");
            std::function<void(MeetingRecord &)> measured = [duration, layout](MeetingRecord &r) {
                if (r.durationSeconds <= 0)
                    r.durationSeconds = duration;
                if (!r.channelLayout)
                    r.channelLayout = layout;
            };
            co_await updateQuietly(i.id, std::move(measured));
        }
        // The queue uploads the recovered file; one meeting is handled at a time, and the loop
        // ends if the coordinator is gone.
        auto enqueue = queue().enqueuePending(i.id);
        co_await enqueue;
        if (!self)
            co_return;
    }
}

// Closes a result sheet and returns to idle; it has no effect during a countdown, a recording or a
// stop.
void MeetingCoordinator::dismissResult()
{
    // A recording under way has no result to close; dismissing it would leave
    // the capture running with nothing showing it.
    using K = Phase::Kind;
    if (m_phase.kind == K::countdown || m_phase.kind == K::recording || m_phase.kind == K::stopping)
        return;
    // A start still on its way to the countdown ends here.
    if (m_startRoadRunning || m_phase.kind == K::consent || m_phase.kind == K::waitingForScreenPermission
        || m_phase.kind == K::profilePicker) {
        // Raising the generation stops the start road at its next check, as cancel does, but
        // without removing any meeting.
        ++m_generation;
        m_startRoadRunning = false;
    }
    setActiveMeetingId(std::nullopt);
    m_pickedDisplay.clear();
    setPhase(Phase::idle());
}

// ---- Reprocessing -----------------------------------------------------------

QCoro::Task<void> MeetingCoordinator::resubmit(QString id)
{
    // Sends a meeting through processing again. Without local audio it is marked failed at once;
    // otherwise the record goes back to QUEUED before the backend is asked.
    QPointer<MeetingCoordinator> self(this);
    const auto record = store().record(id);
    if (!record)
        co_return;
    if (!record->hasLocalAudio()) {
        std::function<void(MeetingRecord &)> change = [](MeetingRecord &r) {
            r.status = MeetingStatus::FAILED;
            r.failureMessage = QStringLiteral("Аудио удалено — повтор недоступен");
        };
        co_await updateQuietly(id, std::move(change));
        co_return;
    }
    // The old failure is cleared so the record does not show a stale error while the request runs.
    std::function<void(MeetingRecord &)> change = [](MeetingRecord &r) {
        r.status = MeetingStatus::QUEUED;
        r.failureCode.reset();
        r.failureMessage.reset();
    };
    co_await updateQuietly(id, std::move(change));
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        auto request = m_uploader.reprocess(id);
        co_await request;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        startPolling(id);
        co_return;
    }
    // needs_reupload means the backend lacks the audio; any other failure marks the record failed
    // with its described text.
    if (const auto backend = backendErrorOf(failure); backend && backend->code == QLatin1String("needs_reupload")) {
        // The queue uploads the store's own file of the meeting.
        auto enqueue = queue().enqueueReupload(id);
        co_await enqueue;
        co_return;
    }
    const QString text = describe(failure);
    std::function<void(MeetingRecord &)> failed = [text](MeetingRecord &r) {
        r.status = MeetingStatus::FAILED;
        r.failureMessage = text;
    };
    co_await updateQuietly(id, std::move(failed));
}

// Asks the backend for a new summary of the stored transcript; a meeting without a transcript is
// left as it is.
QCoro::Task<void> MeetingCoordinator::regenerateSummary(QString id)
{
    QPointer<MeetingCoordinator> self(this);
    const auto record = store().record(id);
    if (!record || !record->transcript)
        co_return;
    MeetingUploadClient::ResummarizeResponse reply;
    try {
        auto request = m_uploader.resummarize(id, *record->transcript);
        reply = co_await request;
    } catch (...) {
        // A failed request changes nothing: the record keeps its old summary and any failure it
        // had.
        co_return;
    }
    if (!self)
        co_return;
    // The summary is always replaced, while title and long text only when the reply has them, and
    // any old failure is cleared.
    std::function<void(MeetingRecord &)> change = [reply](MeetingRecord &r) {
        r.summary = reply.summary;
        if (reply.title)
            r.title = reply.title;
        if (reply.verboseText)
            r.verboseText = reply.verboseText;
        r.failureCode.reset();
        r.failureMessage.reset();
    };
    co_await updateQuietly(id, std::move(change));
}
