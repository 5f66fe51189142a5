#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Asks from time to time whether a long call recording is still wanted.
// Until the meeting pipeline lands it follows the recording state and never
// prompts.
class MeetingHeartbeatMonitor : public QObject
{
    Q_OBJECT

public:
    struct Prompt
    {
        QString id;
        bool operator==(const Prompt &) const = default;
    };

    explicit MeetingHeartbeatMonitor(QObject *parent = nullptr);

    void recordingStarted();
    void recordingStopped();
    bool isRecording() const { return m_recording; }
    std::optional<Prompt> prompt() const { return m_prompt; }

Q_SIGNALS:
    void promptChanged();

private:
    bool m_recording = false;
    std::optional<Prompt> m_prompt;
};
