#pragma once

#include "Features/Meetings/Capture/MeetingRecorder.h"
#include "Features/Meetings/Model/MeetingStatus.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// Runs the recording of an online call. For now only its published phase and
// the operations the tray pop-up calls exist; the phase stays idle until the
// call-recording road is built. Main thread only.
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

        // Countdown, recording, uploading, processing or stopping: a recording
        // is under way.
        bool isActive() const
        {
            return kind == Kind::countdown || kind == Kind::recording || kind == Kind::uploading
                || kind == Kind::processing || kind == Kind::stopping;
        }
        bool operator==(const Phase &) const = default;
    };

    static MeetingCoordinator &shared();

    Phase phase() const { return m_phase; }
    MeetingRecorder &recorder() { return m_recorder; }

    // Only in the recording phase: stops and uploads. Does nothing otherwise.
    void stopAndUpload();
    // Ends the call recording at once, in any phase.
    void cancel();
    // Starts the call-recording flow. Call recording arrives with the meeting
    // pipeline; until then a start is only logged.
    void begin();
    // Picks up status polling of meetings still in flight after a restart.
    void resumeBackgroundPollingIfNeeded();

    // Stand-in for the recording road until it exists: publishes phase.
    void setPhase(const Phase &phase);

Q_SIGNALS:
    void phaseChanged(const MeetingCoordinator::Phase &phase);

private:
    MeetingCoordinator() = default;

    Phase m_phase;
    MeetingRecorder m_recorder;
};
