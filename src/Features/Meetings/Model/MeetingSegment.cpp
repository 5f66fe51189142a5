/*
 * Converts a transcript segment to and from the backend's JSON object and hashes it. fromJson
 * requires all four keys and lets a DecodingError from the reads pass to the caller; toJson writes
 * the same four keys back.
 */
#include "Features/Meetings/Model/MeetingSegment.h"

#include "Features/Meetings/Model/MeetingJson.h"

MeetingSegment MeetingSegment::fromJson(const QJsonObject &o)
{
    MeetingSegment s;
    s.speakerId = BackendJson::requireString(o, QStringLiteral("speakerId"));
    s.startSeconds = BackendJson::requireDouble(o, QStringLiteral("startSeconds"));
    s.endSeconds = BackendJson::requireDouble(o, QStringLiteral("endSeconds"));
    s.text = BackendJson::requireString(o, QStringLiteral("text"));
    return s;
}

QJsonObject MeetingSegment::toJson() const
{
    return QJsonObject { { QStringLiteral("speakerId"), speakerId }, { QStringLiteral("startSeconds"), startSeconds },
        { QStringLiteral("endSeconds"), endSeconds }, { QStringLiteral("text"), text } };
}

size_t qHash(const MeetingSegment &s, size_t seed)
{
    // Folds exactly the four fields that the defaulted equality compares, so equal segments hash
    // equal.
    return qHashMulti(seed, s.speakerId, s.startSeconds, s.endSeconds, s.text);
}
