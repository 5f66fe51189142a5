/*
 * Decodes and encodes the status view of a meeting. readStatusFields first fills the fields that
 * every view shares through MeetingViewFields and then reads the keys that only the status view
 * has; writeStatusFields writes in the same order. Both helpers are protected, so derived types
 * can reuse them, and fromJson and toJson just run them on a fresh object or a fresh JSON object.
 */
#include "Features/Meetings/Model/MeetingStatusResponse.h"

#include "Features/Meetings/Model/MeetingViewFields.h"

using namespace MeetingJson;

void MeetingStatusResponse::readStatusFields(const QJsonObject &o)
{
    MeetingViewFields::read(o, *this);
    progress = BackendJson::requireInt(o, QStringLiteral("progress"));
    channelLayout = BackendJson::optionalString(o, QStringLiteral("channelLayout"));
    diarizationMeta = optionalValue<MeetingDiarizationMeta>(o, QStringLiteral("diarizationMeta"));
    estimatedReadyAt = BackendJson::decodeOptionalDate(o, QStringLiteral("estimatedReadyAt"));
    error = optionalValue<MeetingError>(o, QStringLiteral("error"));
}

void MeetingStatusResponse::writeStatusFields(QJsonObject &o) const
{
    MeetingViewFields::write(o, *this);
    o.insert(QStringLiteral("progress"), progress);
    put(o, QStringLiteral("channelLayout"), channelLayout);
    // Optional nested objects are written only when present, so an absent one stays absent after a
    // round trip.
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
