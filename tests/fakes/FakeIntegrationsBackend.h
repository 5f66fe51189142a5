#pragma once

#include "FakeBackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// The integration and profile endpoints of the stand-in backend, with state.
// Asana, Slack and Google Drive link through a consent page of the stand-in
// itself: /start answers an authorize URL on this server, whose page
// redirects to "talvona://<name>-connected?state=…&link=…" with a fresh link
// token that /finalize accepts once. Bitrix24 links through /connect with a
// webhook URL of the form "https://<portal>/rest/<user>/<secret>/". Catalogues
// (workspaces, projects, teams, users, groups, channels) are fixed; pushes
// and posts are recorded and answered as delivered. Profiles are kept in a
// list with create, update and delete. Installs its routes on a FakeBackend;
// routes a test adds later on the same paths take precedence. Thread-safe.
namespace fake {

class FakeIntegrationsBackend
{
public:
    // The integrations by their path name: "asana", "slack", "google-drive", "bitrix24".
    struct Link
    {
        bool connected = false;
        bool needsReauth = false;
        QJsonObject statusExtra; // further fields of the status reply while connected
    };

    explicit FakeIntegrationsBackend(FakeBackend &backend);
    ~FakeIntegrationsBackend();

    Link link(const QString &name) const;
    void setLink(const QString &name, const Link &link);

    // The bodies the pushes and posts brought, oldest first.
    QList<QJsonObject> asanaPushes() const;
    QList<QJsonObject> bitrixPushes() const;
    QList<QJsonObject> slackPosts() const;

    QJsonArray profiles() const;
    void setProfiles(const QJsonArray &profiles);

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace fake
