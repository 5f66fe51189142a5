/*
 * Keeps the projects, teams and users of the chosen workspace. choose() bumps a generation counter
 * and starts three loads that are not awaited. Each load writes its list, or the first failure,
 * only if the generation it was started with is still current. m_pending counts the loads of the
 * current generation still out, which drives isLoading().
 */
#include "Core/Integrations/AsanaWorkspaceLists.h"

#include "Core/Integrations/AsanaClient.h"
#include "Core/Integrations/IntegrationError.h"

#include <QPointer>

AsanaWorkspaceLists::AsanaWorkspaceLists(AsanaClient &client, QObject *parent)
    : QObject(parent)
    , m_client(client)
{
}

void AsanaWorkspaceLists::choose(std::optional<QString> workspaceGid)
{
    // Example: choose(A) sets the generation to 1, then choose(B) sets it to 2. A's replies carry
    // 1 and are dropped without touching m_pending, which B has set to 3.
    ++m_generation;
    m_workspace = std::move(workspaceGid);
    m_projects.clear();
    m_teams.clear();
    m_users.clear();
    m_error.reset();
    m_pending = 0;
    if (m_workspace) {
        const QString gid = *m_workspace;
        AsanaClient *client = &m_client;
        m_pending = 3;
        // Each lambda holds a copy of the gid, so later changes to m_workspace do not affect it.
        load<AsanaProject>(
            m_generation, [client, gid] { return client->fetchProjects(gid); }, &m_projects);
        load<AsanaTeam>(
            m_generation, [client, gid] { return client->fetchTeams(gid); }, &m_teams);
        load<AsanaUser>(
            m_generation, [client, gid] { return client->fetchUsers(gid); }, &m_users);
    }
    // Emitted even when nothing is chosen, so views clear their lists.
    Q_EMIT changed();
}

template <typename T>
QCoro::Task<void> AsanaWorkspaceLists::load(
    quint64 generation, std::function<QCoro::Task<QList<T>>()> fetch, QList<T> *into)
{
    QPointer<AsanaWorkspaceLists> self(this);
    std::optional<QList<T>> list;
    std::optional<QString> failure;
    try {
        list = co_await fetch();
    } catch (...) {
        // The failure becomes user text here, before the generation check, because the exception
        // is only reachable inside the catch.
        failure = IntegrationErrorText::forUser(std::current_exception());
    }
    if (!self || generation != self->m_generation)
        co_return; // the user has chosen another workspace since
    --m_pending;
    if (list)
        *into = *list;
    else if (!m_error)
        m_error = failure;
    Q_EMIT changed();
}
