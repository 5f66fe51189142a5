/*
 * Maps each meeting source to the backend's raw string and back, using one switch for both
 * directions.
 */
#include "Features/Meetings/Model/MeetingSource.h"

#include "Core/Net/DecodingError.h"

QString meetingSourceRaw(MeetingSource source)
{
    switch (source) {
    case MeetingSource::call:
        return QStringLiteral("CALL");
    case MeetingSource::voiceNote:
        return QStringLiteral("VOICE_NOTE");
    case MeetingSource::inPerson:
        return QStringLiteral("IN_PERSON");
    }
    // Reached only for a value outside the enum cases.
    return {};
}

MeetingSource meetingSourceFromRaw(const QString &raw)
{
    // Reverse lookup goes through meetingSourceRaw, so the strings live in one place; matching is
    // exact, so "call" throws.
    for (MeetingSource s : { MeetingSource::call, MeetingSource::voiceNote, MeetingSource::inPerson }) {
        if (meetingSourceRaw(s) == raw)
            return s;
    }
    throw DecodingError(QStringLiteral("Cannot initialize MeetingSource from invalid String value ") + raw);
}
