#pragma once

#include "Core/Session/BackendPreferences.h"
#include "Features/Meetings/Capture/MeetingRecorder.h"
#include "Features/Meetings/Model/MeetingFullResponse.h"
#include "Features/Meetings/Model/MeetingRecord.h"
#include "Features/Meetings/Model/MeetingSource.h"
#include "Features/Meetings/Model/MeetingStatus.h"
#include "Features/Meetings/Model/MeetingStatusResponse.h"
#include "Features/Meetings/Sync/MeetingUploadClient.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

class AuthSession;
class MeetingPoller;
class MeetingStore;
class MeetingUploadQueue;

// Records voice notes and in-person meetings from the microphone alone and
// carries each through the meeting pipeline: the meeting is opened on the
// backend (or kept under a "local-" id when the backend cannot be reached),
// recorded in mono, uploaded in chunks (or handed to the offline upload queue)
// and followed until the server's transcript and summary are in its record.
//
// One recording at a time: a start is refused while another one is starting,
// counting down, recording or being stopped. cancel() ends the flow at any
// step; a flow that has not reached its result loses its record, its audio
// and the meeting it opened on the server, so nothing half-made stays in the
// lists. Results of older flows (a late upload, a late failure) change the
// published phase only while their meeting is still the active one.
//
// Interface thread only; every wait (backend, sound server, disk) is awaited
// in a coroutine.
class DictaphoneCoordinator : public QObject
{
    Q_OBJECT

public:
    struct Phase
    {
        enum class Kind {
            countdown,
            recording,
            uploading,
            processing,
            done,
            failed,
            idle,
            consent,
            stopping,
            uploadPending,
            canceled,
        };
        Kind kind = Kind::idle;
        int secondsRemaining = 0; // countdown
        MeetingSource source = MeetingSource::voiceNote; // recording
        QDateTime startedAt; // recording
        double progress = 0; // uploading, 0 to 1
        MeetingStatus serverStatus = MeetingStatus::UPLOADING; // processing
        QString meetingId; // done
        QString message; // failed

        static Phase idle() { return {}; }
        static Phase of(Kind kind)
        {
            Phase p;
            p.kind = kind;
            return p;
        }
        static Phase countdown(int seconds)
        {
            Phase p = of(Kind::countdown);
            p.secondsRemaining = seconds;
            return p;
        }
        static Phase recording(MeetingSource source, QDateTime startedAt)
        {
            Phase p = of(Kind::recording);
            p.source = source;
            p.startedAt = std::move(startedAt);
            return p;
        }
        static Phase uploading(double progress)
        {
            Phase p = of(Kind::uploading);
            p.progress = progress;
            return p;
        }
        static Phase processing(MeetingStatus status)
        {
            Phase p = of(Kind::processing);
            p.serverStatus = status;
            return p;
        }
        static Phase done(QString meetingId)
        {
            Phase p = of(Kind::done);
            p.meetingId = std::move(meetingId);
            return p;
        }
        static Phase failed(QString message)
        {
            Phase p = of(Kind::failed);
            p.message = std::move(message);
            return p;
        }

        // Countdown, recording, uploading, processing or stopping.
        bool isActive() const
        {
            return kind == Kind::countdown || kind == Kind::recording || kind == Kind::uploading
                || kind == Kind::processing || kind == Kind::stopping;
        }
        // Idle, done, failed or canceled: a new recording may start.
        bool isStartable() const
        {
            return kind == Kind::idle || kind == Kind::done || kind == Kind::failed || kind == Kind::canceled;
        }
        bool operator==(const Phase &) const = default;
    };

    // What the coordinator works with; empty members take the real ones.
    struct Dependencies
    {
        MeetingStore *store = nullptr; // MeetingStore::shared()
        MeetingUploadQueue *queue = nullptr; // MeetingUploadQueue::shared()
        AuthSession *session = nullptr; // AuthSession::shared()
        MeetingRecorder::Options recorder; // the real sound server
        std::chrono::milliseconds pollInterval { 8000 };
        // The countdown's one-second waits.
        std::function<QCoro::Task<void>(std::chrono::milliseconds)> sleep;
        std::function<QDateTime()> now;
        // Whether the microphone may be recorded; asked off the interface thread.
        std::function<QCoro::Task<bool>()> microphoneGranted;
        // The signed-in account's preferences; none before they are loaded.
        std::function<std::optional<BackendPreferences>()> preferences;
    };

    static constexpr qint64 chunkSize = 10485760; // 10 MiB
    static inline const QString channelLayout = QStringLiteral("mono");

    static DictaphoneCoordinator &shared();

    explicit DictaphoneCoordinator(Dependencies dependencies, QObject *parent = nullptr);
    ~DictaphoneCoordinator() override;

    Phase phase() const { return m_phase; }
    // Server id, or "local-…" for a recording the backend has not opened yet.
    std::optional<QString> activeMeetingId() const { return m_activeMeetingId; }
    // Voice note or in-person meeting of the recording in progress.
    std::optional<MeetingSource> activeSource() const { return m_activeSource; }
    MeetingRecorder &recorder() { return m_recorder; }
    MeetingUploadClient &uploader() { return m_uploader; }

    // A start request is being carried out (permission, countdown, opening
    // the meeting, starting the recorder): further starts are refused.
    bool isStarting() const { return m_starting; }
    // The dictaphone holds the microphone or is about to: consent, countdown,
    // a start in progress, recording, stopping, or its recorder not idle.
    // Call detection must not take its own recording for a call.
    bool isCapturing() const { return m_capturing; }
    // Meetings followed on the server right now.
    QStringList polledMeetings() const { return m_pollers.keys(); }

    // The destination profile sent when a meeting is opened; none by default.
    void setProfileIdProvider(std::function<std::optional<QString>()> provider);

    // Hotkey actions: start when nothing is under way, stop a running
    // recording whatever its kind, otherwise nothing.
    void toggleVoiceNote();
    void toggleInPerson();
    // `onDate` is the note's day, "yyyy-MM-dd"; none means today.
    void startVoiceNote(const std::optional<QString> &onDate = std::nullopt);
    void startInPerson(const std::optional<QString> &onDate = std::nullopt);
    void consentAccepted();
    // Only in the recording phase: stops and uploads. Does nothing otherwise.
    void stopAndUpload();
    // Ends the flow in any phase; see the class comment for what is removed.
    void cancel();
    // Leaves a result (or any phase) for idle; the meeting's polling goes on.
    void dismissResult();

    // Sets the published state directly, for a screen shown without a flow.
    void setPhase(const Phase &phase);
    void setActiveSource(std::optional<MeetingSource> source);

    // Whole seconds of a recording, at least 1.
    static qint64 durationSeconds(double elapsed);
    // The language sent and stored: "ru" without preferences, none for "auto".
    static std::optional<QString> languageFor(const std::optional<BackendPreferences> &preferences);
    // What a status report writes into the record, and the failure text of a
    // FAILED or EXPIRED report (none for other statuses).
    static std::optional<QString> applyStatus(MeetingRecord &record, const MeetingStatusResponse &status);

Q_SIGNALS:
    void phaseChanged(const DictaphoneCoordinator::Phase &phase);
    void activeSourceChanged();
    void activeMeetingIdChanged();
    void capturingChanged(bool capturing);

private:
    bool canStart() const;
    void setActiveMeetingId(std::optional<QString> id);
    void setStarting(bool starting);
    void updateCapturing();
    bool isActiveMeeting(const QString &id) const { return m_activeMeetingId == id; }
    QDateTime now() const;
    std::optional<QString> currentLanguage() const;
    AuthSession *session() const { return m_session; }

    QCoro::Task<void> startWithMicPermission(MeetingSource source, bool countdown, quint64 token);
    QCoro::Task<void> runCountdown(MeetingSource source, quint64 token);
    QCoro::Task<void> beginRecording(MeetingSource source, quint64 token);
    QCoro::Task<void> stopThenUpload(QString meetingId);
    QCoro::Task<void> proceedToUpload(QString meetingId);
    void startPolling(const QString &meetingId);
    void dropPoller(const QString &meetingId);
    QCoro::Task<void> onStatus(QString meetingId, MeetingStatusResponse status);
    QCoro::Task<void> onDone(QString meetingId, MeetingFullResponse full);
    QCoro::Task<void> onPollFailure(QString meetingId, std::exception_ptr error);
    QCoro::Task<void> markFailed(QString meetingId, std::optional<QString> message);
    QCoro::Task<void> finishCancel(quint64 token, std::optional<QString> discardId);
    QCoro::Task<void> discard(QString meetingId);
    QCoro::Task<void> updateQuietly(QString meetingId, std::function<void(MeetingRecord &)> change);
    QCoro::Task<void> enqueueQuietly(QString meetingId);

    MeetingStore &m_store;
    MeetingUploadQueue &m_queue;
    AuthSession *m_session = nullptr;
    Dependencies m_deps;
    std::function<std::optional<QString>()> m_profileId;

    Phase m_phase;
    std::optional<QString> m_activeMeetingId;
    std::optional<MeetingSource> m_activeSource;
    MeetingRecorder m_recorder;
    MeetingUploadClient m_uploader;
    QHash<QString, MeetingPoller *> m_pollers;
    std::optional<QString> m_pendingNoteDate;

    // Raised by every start request and by cancel(): a waiting step whose
    // token is no longer current stops without touching anything.
    quint64 m_token = 0;
    bool m_starting = false;
    int m_cancelling = 0;
    bool m_capturing = false;
    // The meeting of the flow under way, from its opening until its result.
    std::optional<QString> m_liveMeetingId;
    // Meetings cancelled while their stop or upload was still running.
    QSet<QString> m_abandoned;
};
