/*
 * Reads and writes a speaker's JSON object: id is required, and channelHint is optional and
 * written only when present.
 */
#include "Features/Meetings/Model/MeetingSpeaker.h"

#include "Features/Meetings/Model/MeetingJson.h"

MeetingSpeaker MeetingSpeaker::fromJson(const QJsonObject &o)
{
    MeetingSpeaker s;
    s.id = BackendJson::requireString(o, QStringLiteral("id"));
    s.channelHint = BackendJson::optionalString(o, QStringLiteral("channelHint"));
    return s;
}

QJsonObject MeetingSpeaker::toJson() const
{
    QJsonObject o { { QStringLiteral("id"), id } };
    MeetingJson::put(o, QStringLiteral("channelHint"), channelHint);
    return o;
}

size_t qHash(const MeetingSpeaker &s, size_t seed)
{
    // The presence flag keeps an absent hint and an empty one hashing apart, as equality tells
    // them apart too.
    return qHashMulti(seed, s.id, s.channelHint.has_value(), s.channelHint.value_or(QString()));
}
