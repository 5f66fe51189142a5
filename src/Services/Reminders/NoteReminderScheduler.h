#pragma once

#include <QObject>

// Keeps the reminders of voice notes in step with the meeting store. The
// dictaphone brings the reminders; until then start() only marks it running.
class NoteReminderScheduler : public QObject
{
    Q_OBJECT

public:
    static NoteReminderScheduler &shared();
    void start();
    bool isStarted() const { return m_started; }

private:
    NoteReminderScheduler() = default;
    bool m_started = false;
};
