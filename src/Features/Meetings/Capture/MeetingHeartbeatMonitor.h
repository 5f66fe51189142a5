#pragma once

#include <QDateTime>
#include <QObject>

#include <optional>

// Asks from time to time whether a long call recording is still wanted; an
// unanswered question ends the recording. Until the meeting pipeline lands
// it only follows the recording state and the answers: no check timer asks
// by itself and no grace timer ends anything. Main thread only.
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

    explicit MeetingHeartbeatMonitor(QObject *parent = nullptr);

    void recordingStarted();
    // Stops watching and removes any question.
    void recordingStopped();
    // The user's answer that the meeting goes on: closes the question.
    void confirmStillGoing();
    // The user's answer that the meeting is over: stops watching and asks the
    // call recording to stop and upload.
    void endNow();

    // Asks at once, while a recording is watched and nothing is asked yet
    // (what the check timer will do when it fires).
    void presentPrompt();

    bool isRecording() const { return m_recording; }
    std::optional<Prompt> prompt() const { return m_prompt; }

Q_SIGNALS:
    void promptChanged();

private:
    bool m_recording = false;
    int m_checkNumber = 0;
    std::optional<Prompt> m_prompt;
};
