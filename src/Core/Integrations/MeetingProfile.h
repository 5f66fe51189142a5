#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A destination profile kept on the backend: where a recording's results go
// (local storage and/or a Google Drive folder) and whether its tasks are
// pushed to Asana. The modes are kept as the backend's strings.
struct MeetingProfile
{
    QString id;
    QString name;
    bool isDefault = false;
    qint64 sortOrder = 0;
    QString storageMode; // "LOCAL", "DRIVE" or "BOTH"
    bool asanaAutoPush = false;
    QString asanaProjectMode; // "EXISTING" or "CREATE_NEW"
    std::optional<QString> asanaNewProjectName;
    std::optional<QString> asanaWorkspaceGid;
    std::optional<QString> asanaTeamGid;
    std::optional<QString> asanaProjectGid;
    std::optional<QString> asanaProjectName;
    std::optional<QString> driveFolderId;
    std::optional<QString> driveFolderName;

    // The first seven keys are required (null counts as missing); throws DecodingError.
    static MeetingProfile fromJson(const QJsonObject &o);
    bool operator==(const MeetingProfile &) const = default;
};

// A partial change of one profile: only the fields that hold a value are
// sent, so a patch cannot clear a field; an empty patch is "{}".
struct ProfilePatch
{
    std::optional<QString> name;
    std::optional<bool> isDefault;
    std::optional<QString> storageMode;
    std::optional<bool> asanaAutoPush;
    std::optional<QString> asanaProjectMode;
    std::optional<QString> asanaNewProjectName;
    std::optional<QString> asanaWorkspaceGid;
    std::optional<QString> asanaTeamGid;
    std::optional<QString> asanaProjectGid;
    std::optional<QString> asanaProjectName;
    std::optional<QString> driveFolderId;
    std::optional<QString> driveFolderName;

    QJsonObject toJson() const;
    bool operator==(const ProfilePatch &) const = default;
};
