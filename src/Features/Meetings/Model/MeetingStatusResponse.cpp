#include "Features/Meetings/Model/MeetingStatusResponse.h"

#include "Features/Meetings/Model/MeetingJson.h"

using namespace MeetingJson;

void MeetingStatusResponse::readStatusFields(const QJsonObject &o)
{
    meetingId = BackendJson::requireString(o, QStringLiteral("meetingId"));
    status = meetingStatusFromRaw(BackendJson::requireString(o, QStringLiteral("status")));
    progress = BackendJson::requireInt(o, QStringLiteral("progress"));
    createdAt = BackendJson::requireDate(o, QStringLiteral("createdAt"));
    noteDate = BackendJson::optionalString(o, QStringLiteral("noteDate"));
    completedAt = BackendJson::decodeOptionalDate(o, QStringLiteral("completedAt"));
    durationSeconds = BackendJson::requireInt(o, QStringLiteral("durationSeconds"));
    language = BackendJson::optionalString(o, QStringLiteral("language"));
    appName = BackendJson::optionalString(o, QStringLiteral("appName"));
    title = BackendJson::optionalString(o, QStringLiteral("title"));
    detectedSpeakers = optionalInt(o, QStringLiteral("detectedSpeakers"));
    if (const auto s = BackendJson::optionalString(o, QStringLiteral("source")))
        source = meetingSourceFromRaw(*s);
    channelLayout = BackendJson::optionalString(o, QStringLiteral("channelLayout"));
    diarizationMeta = optionalValue<MeetingDiarizationMeta>(o, QStringLiteral("diarizationMeta"));
    estimatedReadyAt = BackendJson::decodeOptionalDate(o, QStringLiteral("estimatedReadyAt"));
    error = optionalValue<MeetingError>(o, QStringLiteral("error"));
}

void MeetingStatusResponse::writeStatusFields(QJsonObject &o) const
{
    o.insert(QStringLiteral("meetingId"), meetingId);
    o.insert(QStringLiteral("status"), meetingStatusRaw(status));
    o.insert(QStringLiteral("progress"), progress);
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
    put(o, QStringLiteral("channelLayout"), channelLayout);
    if (diarizationMeta)
        o.insert(QStringLiteral("diarizationMeta"), diarizationMeta->toJson());
    putDate(o, QStringLiteral("estimatedReadyAt"), estimatedReadyAt);
    if (error)
        o.insert(QStringLiteral("error"), error->toJson());
}

MeetingStatusResponse MeetingStatusResponse::fromJson(const QJsonObject &o)
{
    MeetingStatusResponse r;
    r.readStatusFields(o);
    return r;
}

QJsonObject MeetingStatusResponse::toJson() const
{
    QJsonObject o;
    writeStatusFields(o);
    return o;
}
