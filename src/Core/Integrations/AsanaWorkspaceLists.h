#pragma once

#include "Core/Integrations/AsanaTypes.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AsanaClient;

// The projects, teams and users of the workspace the user has chosen, loaded
// together when the choice changes. Replies that come back for a workspace
// chosen earlier are dropped, so the lists always belong to the current one.
// Main thread only.
class AsanaWorkspaceLists : public QObject
{
    Q_OBJECT

public:
    explicit AsanaWorkspaceLists(AsanaClient &client, QObject *parent = nullptr);

    // Empties the lists and loads those of `workspaceGid` (none: nothing chosen).
    void choose(std::optional<QString> workspaceGid);

    std::optional<QString> workspaceGid() const { return m_workspace; }
    QList<AsanaProject> projects() const { return m_projects; }
    QList<AsanaTeam> teams() const { return m_teams; }
    QList<AsanaUser> users() const { return m_users; }
    bool isLoading() const { return m_pending > 0; }
    // The first failure of the current workspace's loads, in words for the user.
    std::optional<QString> error() const { return m_error; }

Q_SIGNALS:
    // Any list, the loading flag or the error changed.
    void changed();

private:
    template <typename T>
    QCoro::Task<void> load(quint64 generation, std::function<QCoro::Task<QList<T>>()> fetch, QList<T> *into);

    AsanaClient &m_client;
    std::optional<QString> m_workspace;
    quint64 m_generation = 0;
    int m_pending = 0;
    QList<AsanaProject> m_projects;
    QList<AsanaTeam> m_teams;
    QList<AsanaUser> m_users;
    std::optional<QString> m_error;
};
