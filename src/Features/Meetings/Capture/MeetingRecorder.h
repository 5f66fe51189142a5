#pragma once

#include <QObject>

// The recorder of a call, a voice note or an in-person meeting. For now it
// only publishes how long the running recording has lasted; capture itself
// arrives with the meeting recorder. Main thread only.
class MeetingRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)

public:
    explicit MeetingRecorder(QObject *parent = nullptr);

    // Seconds since the recording started; finite and not negative.
    double elapsed() const { return m_elapsed; }
    // Stand-in for the capture clock until capture exists.
    void setElapsed(double seconds);

Q_SIGNALS:
    void elapsedChanged(double elapsed);

private:
    double m_elapsed = 0;
};
