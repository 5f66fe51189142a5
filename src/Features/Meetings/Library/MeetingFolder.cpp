/*
 * Converts a folder to and from its JSON object. id, name and sortOrder are required when reading,
 * colorHint is optional, and a missing colorHint is left out on writing.
 */
#include "Features/Meetings/Library/MeetingFolder.h"

#include "Core/Net/BackendJson.h"
#include "Features/Meetings/Model/MeetingJson.h"

MeetingFolder MeetingFolder::fromJson(const QJsonObject &o)
{
    MeetingFolder folder;
    folder.id = BackendJson::requireString(o, QStringLiteral("id"));
    folder.name = BackendJson::requireString(o, QStringLiteral("name"));
    folder.sortOrder = BackendJson::requireInt(o, QStringLiteral("sortOrder"));
    folder.colorHint = MeetingJson::optionalDouble(o, QStringLiteral("colorHint"));
    return folder;
}

QJsonObject MeetingFolder::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("sortOrder"), sortOrder);
    // No key is written for a missing hint, so reading the object back yields std::nullopt again.
    if (colorHint)
        o.insert(QStringLiteral("colorHint"), *colorHint);
    return o;
}
