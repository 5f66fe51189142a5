#pragma once

#include "Features/Meetings/Capture/MeetingClock.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

// Asks from time to time whether a long call recording is still wanted; an
// unanswered question stops the recording and uploads it.
//
// While a recording is watched, a question comes "meetingHeartbeatIntervalSec"
// (default 3600) after the start or after the last answer; the user then has
// "meetingHeartbeatGraceSec" (default 180) to answer before the recording is
// stopped and uploaded. Both are read from the settings each time they are
// needed; zero, negative or unreadable values give the default. No new
// question is scheduled while one is open. Main thread only.
class MeetingHeartbeatMonitor : public QObject
{
    Q_OBJECT

public:
    // The open question.
    struct Prompt
    {
        QDateTime deadline; // when the recording stops without an answer
        double duration = 180; // the grace time in seconds
        int checkNumber = 0; // 1 for the first question of a recording
        bool operator==(const Prompt &) const = default;
    };

    struct Options
    {
        MeetingClock *clock = nullptr; // MeetingClock::system()
        // What ends the recording; the shared call coordinator's stopAndUpload.
        std::function<void()> stopAndUpload;
    };

    explicit MeetingHeartbeatMonitor(QObject *parent = nullptr);
    explicit MeetingHeartbeatMonitor(Options options, QObject *parent = nullptr);
    ~MeetingHeartbeatMonitor() override;

    // Begins watching a recording; a repeated call changes nothing. Does
    // nothing while "meetingHeartbeatEnabled" is off.
    void recordingStarted();
    // Stops watching and removes any question.
    void recordingStopped();
    // The user's answer that the meeting goes on: closes the question; the
    // next one comes a full interval later.
    void confirmStillGoing();
    // The user's answer that the meeting is over: stops watching and asks the
    // call recording to stop and upload.
    void endNow();

    // Asks at once, while a recording is watched and nothing is asked yet
    // (what the check timer does when it fires).
    void presentPrompt();

    bool isRecording() const { return m_recording; }
    std::optional<Prompt> prompt() const { return m_prompt; }

    static constexpr double defaultIntervalSeconds = 3600;
    static constexpr double defaultGraceSeconds = 180;
    // The settings' values, or the defaults.
    static double intervalSeconds();
    static double graceSeconds();

Q_SIGNALS:
    void promptChanged();

private:
    void scheduleNextCheck();
    void graceExpired();
    void stopRecording();

    MeetingClock &m_clock;
    std::function<void()> m_stopAndUpload;
    bool m_recording = false;
    int m_checkNumber = 0;
    std::optional<Prompt> m_prompt;
    std::unique_ptr<MeetingClock::Scheduled> m_checkTimer;
    std::unique_ptr<MeetingClock::Scheduled> m_graceTimer;
};
