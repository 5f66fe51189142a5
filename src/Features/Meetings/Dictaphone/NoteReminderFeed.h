#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"
#include "Services/Reminders/NoteReminderCandidate.h"

#include <QList>

class MeetingStore;
class NoteReminderScheduler;

// Feeds the meeting store's records to the note reminders: the current list
// at once and every list the store publishes after it.
namespace NoteReminderFeed {

NoteReminderCandidate candidate(const MeetingRecord &record);
QList<NoteReminderCandidate> candidates(const QList<MeetingRecord> &records);
void follow(MeetingStore &store, NoteReminderScheduler &scheduler);

} // namespace NoteReminderFeed
