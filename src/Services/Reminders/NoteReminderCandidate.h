#pragma once

#include <QDate>
#include <QString>

// What the reminders need of one meeting record; the meeting screens fill it
// from their records, so this layer knows nothing of them.
struct NoteReminderCandidate
{
    enum class Source { call, voiceNote, inPerson };

    QString meetingId;
    Source source = Source::call; // a record without a source is a call
    bool failedOrExpired = false;
    QDate noteDay; // the day the note belongs to, local calendar
    QString title; // as the lists show it
    QString summaryText; // empty when there is no summary

    bool operator==(const NoteReminderCandidate &) const = default;
};
