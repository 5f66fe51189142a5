/*
 * Speaks to the backend's Asana integration under the base path given to IntegrationClient,
 * through the shared authenticated session. Fetch calls go through getObject and turn a named JSON
 * array into typed items, and any request error reaches the caller. The PATCH calls report failure
 * as false and, when still connected, copy the values they sent into the cached status. sendTasks
 * posts tasks, builds the result from the reply and the push, and turns backend error codes into
 * AsanaError, settling the status for reauth and disconnect. Each coroutine checks its QPointer
 * after the await, so it never touches a client destroyed while the request was in flight.
 */
#include "Core/Integrations/AsanaClient.h"

#include "Core/Net/BackendError.h"

#include <QJsonArray>

using namespace BackendJson;

namespace {

template <typename T> QList<T> listOf(const QJsonObject &reply, const QString &key)
{
    // Each object of the array is built with T::fromJson, keeping the order of the reply.
    QList<T> out;
    for (const QJsonObject &o : IntegrationJson::objectsOf(IntegrationJson::requireArray(reply, key), key))
        out.append(T::fromJson(o));
    return out;
}

QString workspaceQuery(const QString &path, const QString &workspaceGid)
{
    // The gid is escaped through queryComponent before it is added, so it cannot add more query
    // parameters.
    return path + QStringLiteral("?workspace=") + IntegrationAddress::queryComponent(workspaceGid);
}

const QString kJson = QStringLiteral("application/json");

} // namespace

QJsonObject AsanaTaskPush::toJson() const
{
    // meetingId and workspaceGid are always sent. The optional gids and the project name go
    // through IntegrationJson::put, and noProject appears only when true.
    QJsonObject o { { QStringLiteral("meetingId"), meetingId }, { QStringLiteral("workspaceGid"), workspaceGid } };
    IntegrationJson::put(o, QStringLiteral("projectGid"), projectGid);
    IntegrationJson::put(o, QStringLiteral("newProjectName"), newProjectName);
    IntegrationJson::put(o, QStringLiteral("teamGid"), teamGid);
    IntegrationJson::put(o, QStringLiteral("assigneeGid"), assigneeGid);
    if (noProject)
        o.insert(QStringLiteral("noProject"), true);
    // The tasks array is sent even when there are no tasks.
    QJsonArray list;
    for (const IntegrationTask &t : tasks)
        list.append(t.toFullJson());
    o.insert(QStringLiteral("tasks"), list);
    return o;
}

AsanaClient &AsanaClient::shared()
{
    static AsanaClient instance;
    return instance;
}

AsanaClient::AsanaClient(QObject *parent)
    : IntegrationClient(QStringLiteral("/v1/integrations/asana"), QStringLiteral("asana"), parent)
{
}

AsanaConnection AsanaClient::connectionFromReply(const QJsonObject &reply) const
{
    AsanaConnection c;
    // Fields missing from the reply take defaults: the user name "Asana", autopush off, the rest
    // left empty.
    c.userName = optionalString(reply, QStringLiteral("asanaUserName")).value_or(QStringLiteral("Asana"));
    c.userEmail = optionalString(reply, QStringLiteral("asanaUserEmail"));
    c.userGid = optionalString(reply, QStringLiteral("asanaUserGid"));
    c.lastWorkspaceGid = optionalString(reply, QStringLiteral("lastWorkspaceGid"));
    c.lastProjectGid = optionalString(reply, QStringLiteral("lastProjectGid"));
    c.lastProjectName = optionalString(reply, QStringLiteral("lastProjectName"));
    c.asanaAutoPush = optionalBool(reply, QStringLiteral("asanaAutoPush")).value_or(false);
    return c;
}

QCoro::Task<bool> AsanaClient::connectStart()
{
    return startBrowserConsent([] { return AuthStore::shared().issueAsanaPendingState(); });
}

QCoro::Task<bool> AsanaClient::finalize(QString linkToken) { return finalizeLink(std::move(linkToken)); }

QCoro::Task<bool> AsanaClient::setAutoPush(bool enabled)
{
    // After the await this object may be gone; self turns null, and the status is then left alone.
    QPointer<AsanaClient> self(this);
    const QByteArray body = IntegrationJson::compact(QJsonObject { { QStringLiteral("asanaAutoPush"), enabled } });
    try {
        const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
            basePath(), QStringLiteral("PATCH"), body, kJson);
        optionalBool(reply.object, QStringLiteral("asanaAutoPush")); // may be absent; its value is not used
    } catch (...) {
        // Any failure, a network or backend error alike, is reported only as false.
        co_return false;
    }
    if (!self)
        co_return false;
    // When not connected there is no cached connection to change, so only the request's own
    // outcome is returned.
    if (isConnected()) {
        AsanaConnection c = *status().connection;
        c.asanaAutoPush = enabled; // the value sent, not the reply's
        setStatus(AsanaStatus::connectedWith(c));
    }
    co_return true;
}

QCoro::Task<QJsonObject> AsanaClient::getObject(QString path)
{
    // Failures are not caught here; each fetch below passes them to its caller.
    const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(path);
    co_return reply.object;
}

QCoro::Task<QList<AsanaWorkspace>> AsanaClient::fetchWorkspaces()
{
    const QJsonObject reply = co_await getObject(basePath() + QStringLiteral("/workspaces"));
    co_return listOf<AsanaWorkspace>(reply, QStringLiteral("workspaces"));
}

QCoro::Task<QList<AsanaProject>> AsanaClient::fetchProjects(QString workspaceGid)
{
    const QJsonObject reply
        = co_await getObject(workspaceQuery(basePath() + QStringLiteral("/projects"), workspaceGid));
    co_return listOf<AsanaProject>(reply, QStringLiteral("projects"));
}

QCoro::Task<QList<AsanaTeam>> AsanaClient::fetchTeams(QString workspaceGid)
{
    const QJsonObject reply = co_await getObject(workspaceQuery(basePath() + QStringLiteral("/teams"), workspaceGid));
    co_return listOf<AsanaTeam>(reply, QStringLiteral("teams"));
}

QCoro::Task<QList<AsanaUser>> AsanaClient::fetchUsers(QString workspaceGid)
{
    const QJsonObject reply = co_await getObject(workspaceQuery(basePath() + QStringLiteral("/users"), workspaceGid));
    co_return listOf<AsanaUser>(reply, QStringLiteral("users"));
}

QCoro::Task<bool> AsanaClient::rememberProject(QString workspaceGid, QString projectGid, QString projectName)
{
    QPointer<AsanaClient> self(this);
    // The three values are sent together, and on success all three replace the cached ones at
    // once.
    const QByteArray body = IntegrationJson::compact(QJsonObject { { QStringLiteral("lastWorkspaceGid"), workspaceGid },
        { QStringLiteral("lastProjectGid"), projectGid }, { QStringLiteral("lastProjectName"), projectName } });
    try {
        const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
            basePath(), QStringLiteral("PATCH"), body, kJson);
        optionalString(reply.object, QStringLiteral("lastWorkspaceGid"));
        optionalString(reply.object, QStringLiteral("lastProjectGid"));
        optionalString(reply.object, QStringLiteral("lastProjectName"));
    } catch (...) {
        // Any failure gives false and leaves the cached status as it was.
        co_return false;
    }
    if (!self)
        co_return false;
    if (isConnected()) {
        AsanaConnection c = *status().connection;
        c.lastWorkspaceGid = workspaceGid;
        c.lastProjectGid = projectGid;
        c.lastProjectName = projectName;
        setStatus(AsanaStatus::connectedWith(c));
    }
    co_return true;
}

QCoro::Task<AsanaSendResult> AsanaClient::sendTasks(AsanaTaskPush push)
{
    QPointer<AsanaClient> self(this);
    // The exception is kept and rethrown after the try, so that mapPushError runs only while the
    // client still exists. When the client is gone, the original error is rethrown unmapped.
    std::exception_ptr failure;
    std::optional<AsanaSendResult> result;
    try {
        const QByteArray body = IntegrationJson::compact(push.toJson());
        const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
            basePath() + QStringLiteral("/tasks"), QStringLiteral("POST"), body, kJson);
        result = resultFromReply(reply.object, push);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(self ? mapPushError(failure) : failure);
    // result is always set when no failure was caught, so dereferencing it here is sound.
    co_return *result;
}

AsanaSendResult AsanaClient::resultFromReply(const QJsonObject &reply, const AsanaTaskPush &push)
{
    AsanaSendResult r;
    // sentCount counts the tasks that were pushed, not those created; the reply's errors list
    // tells what failed.
    r.sentCount = int(push.tasks.size());
    r.created = listOf<AsanaCreatedTask>(reply, QStringLiteral("created"));
    if (const auto errors = IntegrationJson::optionalArray(reply, QStringLiteral("errors"))) {
        for (const QJsonObject &o : IntegrationJson::objectsOf(*errors, QStringLiteral("errors")))
            r.errors.append(AsanaTaskError::fromJson(o));
    }
    // The reply's values come first, then those of the push. With neither, projectGid is empty and
    // projectName falls back to fallbackProjectName.
    r.projectGid = optionalString(reply, QStringLiteral("projectGid")).value_or(push.projectGid.value_or(QString()));
    r.projectName = optionalString(reply, QStringLiteral("projectName"))
                        .value_or(push.newProjectName.value_or(push.fallbackProjectName));
    std::optional<QUrl> link;
    if (!r.projectGid.isEmpty())
        link = QUrl(projectLinkPrefix() + IntegrationAddress::queryComponent(r.projectGid), QUrl::StrictMode);
    else if (!r.created.isEmpty() && r.created.first().permalinkUrl)
        link = QUrl(*r.created.first().permalinkUrl, QUrl::StrictMode);
    // Only a web page may come back as a link: the caller opens it.
    if (link && link->isValid() && link->scheme() == QLatin1String("https") && !link->host().isEmpty()
        && link->userInfo().isEmpty())
        r.projectUrl = link;
    return r;
}

QString AsanaClient::projectLinkPrefix() { return QStringLiteral("https://app.asana.com/0/"); }

std::exception_ptr AsanaClient::mapPushError(std::exception_ptr error)
{
    try {
        // Rethrowing is the only way to inspect the stored exception's type.
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        // Reauth and disconnect also settle the client's status, so the interface shows the new
        // state at once; the other codes leave the status as it was.
        if (e.code == QLatin1String("asana_reauth_required")) {
            settle(AsanaStatus::of(IntegrationState::reauthRequired));
            return std::make_exception_ptr(AsanaError(AsanaError::Kind::reauthRequired));
        }
        if (e.code == QLatin1String("asana_no_project"))
            return std::make_exception_ptr(AsanaError(AsanaError::Kind::noProject));
        if (e.code == QLatin1String("asana_not_connected")) {
            settle(AsanaStatus::of(IntegrationState::disconnected));
            return std::make_exception_ptr(AsanaError(AsanaError::Kind::notConnected));
        }
        // Any other backend code keeps its message under Kind::other.
        return std::make_exception_ptr(AsanaError(AsanaError::Kind::other, e.message));
    } catch (...) {
    }
    // An exception that is not a BackendError comes back unchanged.
    return error;
}
