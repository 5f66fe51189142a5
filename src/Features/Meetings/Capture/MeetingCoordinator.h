#pragma once

#include "Features/Meetings/Capture/MeetingClock.h"
#include "Features/Meetings/Capture/MeetingRecorder.h"
#include "Features/Meetings/Model/MeetingRecord.h"
#include "Features/Meetings/Model/MeetingStatus.h"
#include "Features/Meetings/Sync/MeetingPoller.h"
#include "Features/Meetings/Sync/MeetingUploadClient.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class AuthSession;
class MeetingStore;
class MeetingUploadQueue;

// Runs the recording of an online call, one at a time: consent, the check
// that the system's sound can be captured, the destination profile, a 3-2-1
// countdown, the meeting opened on the backend (or a "local-" id when that
// fails for a passing reason), its record and the two-channel recording;
// then the stop, the upload (or the upload queue), status polling and the
// stored results. Its phase is what the call-recording interface shows.
//
// Cancel discards the call recording being made: no capture starts after
// it, and the record, its audio and the backend's meeting of a recording
// that never reached the upload are removed. Once the recording is stored
// for upload or processing, cancel and dismissResult only close the phase.
//
// Every sound-server, disk and network step runs off the interface thread.
// Interface thread only.
class MeetingCoordinator : public QObject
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
            waitingForScreenPermission,
            profilePicker,
            stopping,
            uploadPending,
            canceled,
        };
        Kind kind = Kind::idle;
        int secondsRemaining = 0; // countdown
        std::optional<QString> profileName; // recording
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
        static Phase recording(std::optional<QString> profileName, QDateTime startedAt)
        {
            Phase p = of(Kind::recording);
            p.profileName = std::move(profileName);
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

        // Countdown, recording, uploading, processing or stopping: a recording
        // is under way.
        bool isActive() const
        {
            return kind == Kind::countdown || kind == Kind::recording || kind == Kind::uploading
                || kind == Kind::processing || kind == Kind::stopping;
        }
        bool operator==(const Phase &) const = default;
    };

    // A place the results of a meeting can go, as the profile picker lists it.
    struct DestinationProfile
    {
        QString id;
        QString name;
        bool operator==(const DestinationProfile &) const = default;
    };

    // The destination profiles, filled by the owner; by default there are none.
    struct Profiles
    {
        std::function<QCoro::Task<void>()> fetch; // reloads the list; never throws
        std::function<QList<DestinationProfile>()> list;
        std::function<void(const QString &id)> select; // remembers the user's choice
        std::function<std::optional<QString>()> effectiveId; // sent when the meeting is opened
        std::function<std::optional<QString>()> selectedOrDefaultName; // shown while recording
    };

    // Whether the system's sound (the default sink's monitor) can be captured.
    struct SystemAudio
    {
        std::function<bool()> isGrantedCached; // cheap, no prompt
        std::function<QCoro::Task<bool>()> probe; // really opens it
        std::function<void()> request; // sends the user to the settings when needed
        std::function<void()> resetMonitor; // the permission sheet starts afresh
        // The source recorded beside the microphone: empty when there is none;
        // throws (with a text for the user) when the sound server cannot be read.
        std::function<QCoro::Task<QString>()> findSource;
    };

    // The recording itself; the coordinator's own MeetingRecorder by default.
    struct Recorder
    {
        std::function<QCoro::Task<void>(QString m4aPath)> start;
        std::function<QCoro::Task<QString>()> stop;
        std::function<QCoro::Task<void>()> cancel;
        std::function<double()> elapsed;
    };

    // Dependencies; every empty one is the real thing.
    struct Environment
    {
        MeetingClock *clock = nullptr;
        MeetingStore *store = nullptr;
        MeetingUploadQueue *queue = nullptr;
        AuthSession *session = nullptr;
        std::chrono::milliseconds pollInterval = MeetingPoller::defaultInterval;
        SystemAudio systemAudio;
        Recorder recorder;
        // "mono" or "stereo" for a finished recording ("stereo" when unreadable).
        std::function<QCoro::Task<QString>(QString m4aPath)> channelLayoutOf;
    };

    static MeetingCoordinator &shared();

    explicit MeetingCoordinator(Environment environment, QObject *parent = nullptr);
    ~MeetingCoordinator() override;

    Phase phase() const { return m_phase; }
    // The meeting of the call recording shown: the backend's id or "local-…".
    std::optional<QString> activeMeetingId() const { return m_activeMeetingId; }
    // The system-audio source found for the recording; empty when none yet.
    QString pickedDisplay() const { return m_pickedDisplay; }
    MeetingRecorder &recorder() { return m_recorder; }
    MeetingUploadClient &uploader() { return m_uploader; }

    void setProfiles(Profiles profiles);
    // The profiles offered by the picker (as last fetched).
    QList<DestinationProfile> profiles() const;

    // Starts a call recording when the phase is idle or canceled.
    void begin();
    // The consent sheet's agreement: stored with its time, then the start goes on.
    void consentAccepted();
    // The permission sheet saw the capture allowed: the start goes on. Only
    // while waiting for it.
    void permissionGranted();
    // The picker's choice (none keeps the current one), then the countdown.
    // Only while the picker is shown.
    void confirmProfile(const std::optional<QString> &profileId);
    // Ends the call recording at once, in any phase.
    void cancel();
    // Only in the recording phase: stops and uploads. Does nothing otherwise.
    void stopAndUpload();
    // Follows a meeting's processing on the backend unless it is followed.
    void startPolling(const QString &meetingId);
    // At start-up: follows every stored meeting still in flight that the
    // upload queue does not hold; a call whose recording was cut short by
    // the program ending, with its audio on disk, goes to the queue instead.
    void resumeBackgroundPollingIfNeeded();
    // Closes a finished, failed or background phase; back to idle. Meetings
    // being processed go on being followed.
    void dismissResult();
    // Asks the backend to process a stored meeting again.
    QCoro::Task<void> resubmit(QString meetingId);
    // Asks the backend for a new summary of a stored meeting.
    QCoro::Task<void> regenerateSummary(QString meetingId);

    bool isPolling(const QString &meetingId) const { return m_pollers.count(meetingId) > 0; }

    // Publishes a phase as it is (the tray's previews and tests use it).
    void setPhase(const Phase &phase);

    // Russian text for what a step threw.
    static QString describe(const std::exception_ptr &error);

    static constexpr int countdownSeconds = 3;
    // A full meeting that cannot be fetched after DONE is asked for again
    // this many times before the record is marked failed.
    static constexpr int fullFetchAttempts = 5;

Q_SIGNALS:
    void phaseChanged(const MeetingCoordinator::Phase &phase);
    void activeMeetingIdChanged();

private:
    MeetingStore &store();
    MeetingUploadQueue &queue();
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    void setActiveMeetingId(std::optional<QString> id);
    // The phase, only while `meetingId` is the meeting shown.
    void setPhaseFor(const QString &meetingId, const Phase &phase);

    void startAfterConsent();
    QCoro::Task<void> runStartRoad(quint64 generation, bool probe);
    QCoro::Task<void> loadDisplayAndProceed(quint64 generation);
    void startCountdown();
    void countdownStep(int secondsRemaining, quint64 generation);
    QCoro::Task<void> startRecording(quint64 generation);
    QCoro::Task<void> finishCancel(quint64 generation, std::optional<QString> meetingId, bool discard);
    // Removes what a discarded call recording left: the backend's meeting,
    // the record and its audio. Safe to run twice.
    QCoro::Task<void> discardMeeting(QString meetingId, bool serverInitiated);

    QCoro::Task<void> runStopAndUpload(quint64 generation, std::optional<QString> meetingId);
    QCoro::Task<void> proceedToUpload(quint64 generation, QString meetingId, QString audioPath);
    QCoro::Task<void> markFailed(QString meetingId, std::optional<QString> message);
    // A record change whose failure leaves the record as it was.
    QCoro::Task<void> updateQuietly(QString meetingId, std::function<void(MeetingRecord &)> change);

    void followMovedMeeting(const QString &serverId);
    void startPoller(const QString &meetingId);
    void dropPoller(const QString &meetingId);
    QCoro::Task<void> onStatus(QString meetingId, MeetingStatusResponse status);
    QCoro::Task<void> onDone(QString meetingId, MeetingFullResponse full);
    QCoro::Task<void> onFailure(QString meetingId, std::exception_ptr error);
    QCoro::Task<void> resumePolling();

    Environment m_env;
    MeetingClock &m_clock;
    Profiles m_profiles;
    Phase m_phase;
    std::optional<QString> m_activeMeetingId;
    QDateTime m_activeCreatedAt; // of the record made for the active meeting
    QString m_pickedDisplay;
    MeetingRecorder m_recorder;
    MeetingUploadClient m_uploader;
    std::map<QString, std::unique_ptr<MeetingPoller>> m_pollers;
    QHash<QString, int> m_fullFetchFailures;
    std::map<QString, std::unique_ptr<MeetingClock::Scheduled>> m_pollRetries;
    std::unique_ptr<MeetingClock::Scheduled> m_countdown;
    // Raised by cancel: every step of an older call recording sees it and
    // gives up instead of going on.
    quint64 m_generation = 0;
    bool m_startRoadRunning = false;
    bool m_canceling = false;
};
