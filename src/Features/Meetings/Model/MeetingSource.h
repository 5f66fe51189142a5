#pragma once

#include <QString>

// The kind of a recording. Raw values "CALL", "VOICE_NOTE", "IN_PERSON" are
// what the backend receives as a meeting's source.
enum class MeetingSource { call, voiceNote, inPerson };

QString meetingSourceRaw(MeetingSource source);
// Exact raw values only; anything else throws DecodingError.
MeetingSource meetingSourceFromRaw(const QString &raw);
