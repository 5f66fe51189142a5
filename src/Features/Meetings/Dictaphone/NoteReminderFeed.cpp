/*
 * Converts meeting records into note-reminder candidates and keeps a scheduler's list in step with
 * the store. candidate maps a single record, and candidates maps a whole list in order. follow
 * pushes the store's current list once, then pushes it again on every meetingsChanged.
 */
#include "Features/Meetings/Dictaphone/NoteReminderFeed.h"

#include "Features/Meetings/Sync/MeetingStore.h"
#include "Services/Reminders/NoteReminderScheduler.h"

namespace NoteReminderFeed {

NoteReminderCandidate candidate(const MeetingRecord &record)
{
    NoteReminderCandidate c;
    c.meetingId = record.meetingId;
    switch (record.sourceKind()) {
    case MeetingSource::call:
        c.source = NoteReminderCandidate::Source::call;
        break;
    case MeetingSource::voiceNote:
        c.source = NoteReminderCandidate::Source::voiceNote;
        break;
    case MeetingSource::inPerson:
        c.source = NoteReminderCandidate::Source::inPerson;
        break;
    }
    // Only these two statuses count as failed; any other status, in-progress ones included, leaves
    // the flag false.
    c.failedOrExpired = record.status == MeetingStatus::FAILED || record.status == MeetingStatus::EXPIRED;
    // Only the calendar date of the note day is kept.
    c.noteDay = record.noteDay().date();
    c.title = record.displayTitle();
    // A record without a summary gives an empty text.
    c.summaryText = record.summary ? record.summary->text : QString();
    return c;
}

QList<NoteReminderCandidate> candidates(const QList<MeetingRecord> &records)
{
    QList<NoteReminderCandidate> out;
    out.reserve(records.size());
    for (const MeetingRecord &r : records)
        out.append(candidate(r));
    return out;
}

void follow(MeetingStore &store, NoteReminderScheduler &scheduler)
{
    // The scheduler is the connection's context, so the connection ends when either object is
    // destroyed and the captured references are never used after that.
    QObject::connect(&store, &MeetingStore::meetingsChanged, &scheduler,
        [&store, &scheduler] { scheduler.setRecords(candidates(store.meetings())); });
    // The signal fires only on later changes, so the current list is pushed once here.
    scheduler.setRecords(candidates(store.meetings()));
}

} // namespace NoteReminderFeed
