/*
 * Reads and writes the backend's full meeting view. The status fields shared with
 * MeetingStatusResponse go first through its own read and write helpers, then come the transcript,
 * summary, text and the Asana link. Nested objects go through their own fromJson and toJson, and
 * every result field is optional and written only when present.
 */
#include "Features/Meetings/Model/MeetingFullResponse.h"

#include "Features/Meetings/Model/MeetingJson.h"

using namespace MeetingJson;

MeetingFullResponse MeetingFullResponse::fromJson(const QJsonObject &o)
{
    MeetingFullResponse r;
    r.readStatusFields(o);
    r.transcript = optionalValue<MeetingTranscript>(o, QStringLiteral("transcript"));
    r.summary = optionalValue<MeetingSummary>(o, QStringLiteral("summary"));
    r.verboseText = BackendJson::optionalString(o, QStringLiteral("verboseText"));
    // asanaSyncedAt uses the backend's date decoding here, not the stricter record-file form that
    // MeetingRecord reads with requireFileDate.
    r.asanaSyncedAt = BackendJson::decodeOptionalDate(o, QStringLiteral("asanaSyncedAt"));
    r.asanaTaskGids = optionalStringList(o, QStringLiteral("asanaTaskGids"));
    r.asanaProjectGid = BackendJson::optionalString(o, QStringLiteral("asanaProjectGid"));
    r.asanaProjectName = BackendJson::optionalString(o, QStringLiteral("asanaProjectName"));
    return r;
}

QJsonObject MeetingFullResponse::toJson() const
{
    QJsonObject o;
    writeStatusFields(o);
    if (transcript)
        o.insert(QStringLiteral("transcript"), transcript->toJson());
    if (summary)
        o.insert(QStringLiteral("summary"), summary->toJson());
    put(o, QStringLiteral("verboseText"), verboseText);
    putDate(o, QStringLiteral("asanaSyncedAt"), asanaSyncedAt);
    if (asanaTaskGids)
        o.insert(QStringLiteral("asanaTaskGids"), toArray(*asanaTaskGids));
    put(o, QStringLiteral("asanaProjectGid"), asanaProjectGid);
    put(o, QStringLiteral("asanaProjectName"), asanaProjectName);
    return o;
}
