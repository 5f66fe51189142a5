/*
 * Reads a destination profile from the backend's object and writes a partial change back as JSON;
 * reading is strict, writing leaves out every unset field.
 */
#include "Core/Integrations/MeetingProfile.h"

#include "Core/Integrations/IntegrationJson.h"
#include "Core/Net/BackendJson.h"

using namespace BackendJson;

MeetingProfile MeetingProfile::fromJson(const QJsonObject &o)
{
    MeetingProfile p;
    // Each required read throws at the first missing or mistyped key, so no half-filled profile is
    // returned.
    p.id = requireString(o, QStringLiteral("id"));
    p.name = requireString(o, QStringLiteral("name"));
    p.isDefault = requireBool(o, QStringLiteral("isDefault"));
    p.sortOrder = requireInt(o, QStringLiteral("sortOrder"));
    p.storageMode = requireString(o, QStringLiteral("storageMode"));
    p.asanaAutoPush = requireBool(o, QStringLiteral("asanaAutoPush"));
    p.asanaProjectMode = requireString(o, QStringLiteral("asanaProjectMode"));
    // The seven Asana and Drive references from here on may be absent and then stay nullopt.
    p.asanaNewProjectName = optionalString(o, QStringLiteral("asanaNewProjectName"));
    p.asanaWorkspaceGid = optionalString(o, QStringLiteral("asanaWorkspaceGid"));
    p.asanaTeamGid = optionalString(o, QStringLiteral("asanaTeamGid"));
    p.asanaProjectGid = optionalString(o, QStringLiteral("asanaProjectGid"));
    p.asanaProjectName = optionalString(o, QStringLiteral("asanaProjectName"));
    p.driveFolderId = optionalString(o, QStringLiteral("driveFolderId"));
    p.driveFolderName = optionalString(o, QStringLiteral("driveFolderName"));
    return p;
}

QJsonObject ProfilePatch::toJson() const
{
    using IntegrationJson::put;
    QJsonObject o;
    put(o, QStringLiteral("name"), name);
    // The two flags are inserted by hand because put takes only strings; a flag set to false is
    // still sent, only an unset one is left out.
    if (isDefault)
        o.insert(QStringLiteral("isDefault"), *isDefault);
    put(o, QStringLiteral("storageMode"), storageMode);
    if (asanaAutoPush)
        o.insert(QStringLiteral("asanaAutoPush"), *asanaAutoPush);
    put(o, QStringLiteral("asanaProjectMode"), asanaProjectMode);
    put(o, QStringLiteral("asanaNewProjectName"), asanaNewProjectName);
    put(o, QStringLiteral("asanaWorkspaceGid"), asanaWorkspaceGid);
    put(o, QStringLiteral("asanaTeamGid"), asanaTeamGid);
    put(o, QStringLiteral("asanaProjectGid"), asanaProjectGid);
    put(o, QStringLiteral("asanaProjectName"), asanaProjectName);
    put(o, QStringLiteral("driveFolderId"), driveFolderId);
    put(o, QStringLiteral("driveFolderName"), driveFolderName);
    return o;
}
