#pragma once

#include "Core/Integrations/AsanaTypes.h"
#include "Core/Integrations/IntegrationClient.h"
#include "Core/Integrations/IntegrationTask.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

// What a task push asks for. Three destinations: an existing project
// (projectGid), a new project by name (newProjectName with teamGid), or no
// project for a chosen assignee (noProject with assigneeGid). Nothing here
// checks the combination; the backend answers "asana_no_project" when a
// project is needed and none is named.
struct AsanaTaskPush
{
    QString meetingId;
    QString workspaceGid;
    std::optional<QString> projectGid;
    std::optional<QString> newProjectName;
    std::optional<QString> teamGid;
    std::optional<QString> assigneeGid;
    bool noProject = false;
    QString fallbackProjectName; // not sent; names the project in the result when nothing else does
    QList<IntegrationTask> tasks;

    // The request body: absent values left out, noProject only as true.
    QJsonObject toJson() const;
};

// The program's view of the Asana link held by the backend: its status, the
// browser consent, disconnect, the auto-push flag, the catalogue (workspaces,
// projects, teams, users), the remembered project and the task push. All of it
// goes through the backend under "/v1/integrations/asana". Main thread only.
class AsanaClient : public IntegrationClient<AsanaConnection>
{
    Q_OBJECT

public:
    static AsanaClient &shared();
    explicit AsanaClient(QObject *parent = nullptr); // the program uses shared()

    // Opens the Asana consent page with a fresh one-time state; logs
    // "asana_connect_start_failed: …" when that fails. True when opened.
    QCoro::Task<bool> connectStart();
    // Finishes a link after the browser came back through talvona:// (the
    // caller has matched the one-time state). Refreshes the status in every
    // case; logs "asana_finalize_failed: …" on failure. Never throws.
    QCoro::Task<bool> finalize(QString linkToken);
    // Switches the account's auto-push. The flag in the connected record
    // changes only once the backend accepted it. Never throws.
    QCoro::Task<bool> setAutoPush(bool enabled);

    // Catalogue reads: the reply's list as it came. Failures are thrown
    // unchanged (BackendError, TransportError, DecodingError); the status is
    // not touched.
    QCoro::Task<QList<AsanaWorkspace>> fetchWorkspaces();
    QCoro::Task<QList<AsanaProject>> fetchProjects(QString workspaceGid);
    QCoro::Task<QList<AsanaTeam>> fetchTeams(QString workspaceGid);
    QCoro::Task<QList<AsanaUser>> fetchUsers(QString workspaceGid);

    // Remembers the project of the last manual push on the backend and, once
    // accepted, in the connected record. Never throws; false on failure.
    QCoro::Task<bool> rememberProject(QString workspaceGid, QString projectGid, QString projectName);

    // Creates the tasks in Asana. A reply naming failed tasks is returned
    // (see AsanaSendResult::isComplete); a failed request throws AsanaError
    // for the backend's Asana codes (and updates the status), AsanaError::other
    // with the backend's message for any other backend failure, or the
    // transport or decoding error unchanged.
    QCoro::Task<AsanaSendResult> sendTasks(AsanaTaskPush push);

    // The result of a push reply, for the push above and for tests.
    static AsanaSendResult resultFromReply(const QJsonObject &reply, const AsanaTaskPush &push);
    // The https prefix of an Asana project's page; the project gid follows.
    static QString projectLinkPrefix();

protected:
    AsanaConnection connectionFromReply(const QJsonObject &reply) const override;

private:
    // The task push's rule: the backend's Asana codes become AsanaError and a status change.
    std::exception_ptr mapPushError(std::exception_ptr error);
    QCoro::Task<QJsonObject> getObject(QString path);
};
