#pragma once

#include "Features/Meetings/Capture/MeetingRecorder.h"
#include "Features/Meetings/Model/MeetingSource.h"
#include "Features/Meetings/Model/MeetingStatus.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// Records voice notes and in-person meetings with the microphone. For now
// only its published phase and the operations the tray pop-up calls exist;
// the phase stays idle until the dictaphone is built. Main thread only.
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

        // Countdown, recording, uploading, processing or stopping.
        bool isActive() const
        {
            return kind == Kind::countdown || kind == Kind::recording || kind == Kind::uploading
                || kind == Kind::processing || kind == Kind::stopping;
        }
        bool operator==(const Phase &) const = default;
    };

    static DictaphoneCoordinator &shared();

    Phase phase() const { return m_phase; }
    // Voice note or in-person meeting of the recording in progress.
    std::optional<MeetingSource> activeSource() const { return m_activeSource; }
    MeetingRecorder &recorder() { return m_recorder; }

    // Only in the recording phase: stops and uploads. Does nothing otherwise.
    void stopAndUpload();
    // Ends the recording at once; the active source is cleared.
    void cancel();
    // Hotkey actions: start a voice note or an in-person recording when
    // nothing records, stop and upload a running one.
    void toggleVoiceNote();
    void toggleInPerson();

    // Stand-ins for the dictaphone until it exists.
    void setPhase(const Phase &phase);
    void setActiveSource(std::optional<MeetingSource> source);

Q_SIGNALS:
    void phaseChanged(const DictaphoneCoordinator::Phase &phase);
    void activeSourceChanged();

private:
    DictaphoneCoordinator() = default;

    Phase m_phase;
    std::optional<MeetingSource> m_activeSource;
    MeetingRecorder m_recorder;
};
