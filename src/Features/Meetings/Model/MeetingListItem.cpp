#include "Features/Meetings/Model/MeetingListItem.h"

#include "Features/Meetings/Model/MeetingJson.h"

using namespace MeetingJson;

MeetingListItem MeetingListItem::fromJson(const QJsonObject &o)
{
    MeetingListItem r;
    r.meetingId = BackendJson::requireString(o, QStringLiteral("meetingId"));
    r.status = meetingStatusFromRaw(BackendJson::requireString(o, QStringLiteral("status")));
    r.createdAt = BackendJson::requireDate(o, QStringLiteral("createdAt"));
    r.noteDate = BackendJson::optionalString(o, QStringLiteral("noteDate"));
    r.completedAt = BackendJson::decodeOptionalDate(o, QStringLiteral("completedAt"));
    r.durationSeconds = BackendJson::requireInt(o, QStringLiteral("durationSeconds"));
    r.language = BackendJson::optionalString(o, QStringLiteral("language"));
    r.appName = BackendJson::optionalString(o, QStringLiteral("appName"));
    r.title = BackendJson::optionalString(o, QStringLiteral("title"));
    r.detectedSpeakers = optionalInt(o, QStringLiteral("detectedSpeakers"));
    if (const auto s = BackendJson::optionalString(o, QStringLiteral("source")))
        r.source = meetingSourceFromRaw(*s);
    r.failureCode = BackendJson::optionalString(o, QStringLiteral("failureCode"));
    r.asanaSyncedAt = BackendJson::decodeOptionalDate(o, QStringLiteral("asanaSyncedAt"));
    r.asanaProjectName = BackendJson::optionalString(o, QStringLiteral("asanaProjectName"));
    return r;
}

QJsonObject MeetingListItem::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("meetingId"), meetingId);
    o.insert(QStringLiteral("status"), meetingStatusRaw(status));
    o.insert(QStringLiteral("createdAt"), BackendJson::encodeDate(createdAt));
    put(o, QStringLiteral("noteDate"), noteDate);
    putDate(o, QStringLiteral("completedAt"), completedAt);
    o.insert(QStringLiteral("durationSeconds"), durationSeconds);
    put(o, QStringLiteral("language"), language);
    put(o, QStringLiteral("appName"), appName);
    put(o, QStringLiteral("title"), title);
    put(o, QStringLiteral("detectedSpeakers"), detectedSpeakers);
    if (source)
        o.insert(QStringLiteral("source"), meetingSourceRaw(*source));
    put(o, QStringLiteral("failureCode"), failureCode);
    putDate(o, QStringLiteral("asanaSyncedAt"), asanaSyncedAt);
    put(o, QStringLiteral("asanaProjectName"), asanaProjectName);
    return o;
}
