/*
 * Converts a backend failure to and from JSON. code is required, so an object without it throws
 * DecodingError, and message is written only when present.
 */
#include "Features/Meetings/Model/MeetingError.h"

#include "Features/Meetings/Model/MeetingJson.h"

MeetingError MeetingError::fromJson(const QJsonObject &o)
{
    MeetingError e;
    e.code = BackendJson::requireString(o, QStringLiteral("code"));
    e.message = BackendJson::optionalString(o, QStringLiteral("message"));
    return e;
}

QJsonObject MeetingError::toJson() const
{
    QJsonObject o { { QStringLiteral("code"), code } };
    MeetingJson::put(o, QStringLiteral("message"), message);
    return o;
}
