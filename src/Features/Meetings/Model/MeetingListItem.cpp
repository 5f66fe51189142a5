/*
 * Converts one list entry to and from JSON. The fields it shares with the other meeting views go
 * through MeetingViewFields::read and write. Then the failure code and the Asana fields are
 * handled, each optional and written only when present.
 */
#include "Features/Meetings/Model/MeetingListItem.h"

#include "Features/Meetings/Model/MeetingViewFields.h"

using namespace MeetingJson;

MeetingListItem MeetingListItem::fromJson(const QJsonObject &o)
{
    MeetingListItem r;
    MeetingViewFields::read(o, r);
    r.failureCode = BackendJson::optionalString(o, QStringLiteral("failureCode"));
    r.asanaSyncedAt = BackendJson::decodeOptionalDate(o, QStringLiteral("asanaSyncedAt"));
    r.asanaProjectName = BackendJson::optionalString(o, QStringLiteral("asanaProjectName"));
    return r;
}

QJsonObject MeetingListItem::toJson() const
{
    QJsonObject o;
    MeetingViewFields::write(o, *this);
    put(o, QStringLiteral("failureCode"), failureCode);
    putDate(o, QStringLiteral("asanaSyncedAt"), asanaSyncedAt);
    put(o, QStringLiteral("asanaProjectName"), asanaProjectName);
    return o;
}
