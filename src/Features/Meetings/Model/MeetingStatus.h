#pragma once

#include <QString>

// The backend's processing status of a meeting; the raw value is the case name.
enum class MeetingStatus { UPLOADING, QUEUED, TRANSCRIBING, SUMMARIZING, DONE, FAILED, EXPIRED };

QString meetingStatusRaw(MeetingStatus status);
// Exact raw values only (upper case); anything else throws DecodingError.
MeetingStatus meetingStatusFromRaw(const QString &raw);
// True while the backend still works on the meeting.
bool isInFlight(MeetingStatus status);
