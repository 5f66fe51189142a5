/*
 * Converts a whole transcript to and from JSON: segments and speakers are required arrays of
 * objects, read as MeetingSegment and MeetingSpeaker and written back with toArray.
 */
#include "Features/Meetings/Model/MeetingTranscript.h"

#include "Features/Meetings/Model/MeetingJson.h"

MeetingTranscript MeetingTranscript::fromJson(const QJsonObject &o)
{
    MeetingTranscript t;
    t.segments = MeetingJson::requireObjectList<MeetingSegment>(o, QStringLiteral("segments"));
    t.speakers = MeetingJson::requireObjectList<MeetingSpeaker>(o, QStringLiteral("speakers"));
    return t;
}

QJsonObject MeetingTranscript::toJson() const
{
    return QJsonObject { { QStringLiteral("segments"), MeetingJson::toArray(segments) },
        { QStringLiteral("speakers"), MeetingJson::toArray(speakers) } };
}
