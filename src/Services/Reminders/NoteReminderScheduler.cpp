#include "Services/Reminders/NoteReminderScheduler.h"

NoteReminderScheduler &NoteReminderScheduler::shared()
{
    static NoteReminderScheduler *instance = new NoteReminderScheduler();
    return *instance;
}

void NoteReminderScheduler::start() { m_started = true; }
