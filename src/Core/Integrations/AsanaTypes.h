#pragma once

#include "Core/Integrations/IntegrationError.h"
#include "Core/Integrations/IntegrationStatus.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The Asana account linked to the signed-in user, as the backend reports it.
struct AsanaConnection
{
    QString userName; // "Asana" when the backend sends none
    std::optional<QString> userEmail;
    std::optional<QString> userGid;
    std::optional<QString> lastWorkspaceGid; // of the last manual task push
    std::optional<QString> lastProjectGid;
    std::optional<QString> lastProjectName;
    bool asanaAutoPush = false;
    bool operator==(const AsanaConnection &) const = default;
};

using AsanaStatus = IntegrationStatus<AsanaConnection>;

// Catalogue entries; `gid` is Asana's opaque identifier.
struct AsanaWorkspace
{
    QString gid;
    QString name;
    static AsanaWorkspace fromJson(const QJsonObject &o); // throws DecodingError
    bool operator==(const AsanaWorkspace &) const = default;
};
using AsanaProject = AsanaWorkspace;
using AsanaTeam = AsanaWorkspace;

struct AsanaUser
{
    QString gid;
    QString name;
    std::optional<QString> email;
    static AsanaUser fromJson(const QJsonObject &o);
    bool operator==(const AsanaUser &) const = default;
};

struct AsanaCreatedTask
{
    QString gid;
    std::optional<QString> permalinkUrl;
    static AsanaCreatedTask fromJson(const QJsonObject &o);
    bool operator==(const AsanaCreatedTask &) const = default;
};

// One task of a push that failed; `index` is its position in the sent list, as
// the backend counts it.
struct AsanaTaskError
{
    qint64 index = 0;
    QString message;
    static AsanaTaskError fromJson(const QJsonObject &o);
    bool operator==(const AsanaTaskError &) const = default;
};

struct AsanaSendResult
{
    QList<AsanaCreatedTask> created;
    QList<AsanaTaskError> errors;
    QString projectGid; // may be empty
    QString projectName;
    std::optional<QUrl> projectUrl; // https only
    int sentCount = 0; // tasks in the request

    QStringList createdGids() const;
    // Every sent task was created and none failed. Anything less is a failure
    // to report, even when some tasks were created.
    bool isComplete() const { return errors.isEmpty() && created.size() >= sentCount; }
};

class AsanaError : public IntegrationError
{
public:
    enum class Kind { other, reauthRequired, noProject, notConnected };
    explicit AsanaError(Kind kind, QString text = {});

    Kind kind;
    QString text; // for `other`: the backend's message
    QString description() const override;
};
