#include "FakeIntegrationsBackend.h"

#include <QJsonDocument>
#include <QMap>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <mutex>

namespace fake {

namespace {

    Reply jsonReply(int status, const QJsonObject &o)
    {
        return Reply::json(status, QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

    // Error bodies carry a machine code and a human message, e.g.
    // {"code":"bad_request","message":...}.
    Reply error(int status, const QString &code, const QString &message)
    {
        return jsonReply(status, QJsonObject { { "code", code }, { "message", message } });
    }

    // A missing or non-JSON body yields an empty object, so field lookups return empty values and
    // the callers' empty-string checks reject them.
    QJsonObject bodyOf(const RecordedRequest &r) { return QJsonDocument::fromJson(r.body).object(); }

    QString queryValue(const RecordedRequest &r, const QString &name)
    {
        // FullyDecoded turns percent-escapes back into characters, so a state sent through the
        // consent URL comes back as it was sent.
        return QUrlQuery(r.query).queryItemValue(name, QUrl::FullyDecoded);
    }

    // Integrations that link through the consent page; bitrix24 is added separately and only for
    // status and disconnect.
    const QStringList kBrowserLinked { "asana", "slack", "google-drive" };

} // namespace

struct FakeIntegrationsBackend::Impl
{
    // Must outlive this object; start uses it for baseUrl.
    FakeBackend &backend;
    // Mutable so the const isConnected can lock it.
    mutable std::mutex mutex;
    QMap<QString, Link> links;
    // Each token is removed on its first successful finalize, so replaying it gets invalid_link.
    QMap<QString, QString> issuedTokens; // link token -> integration
    QList<QJsonObject> asanaPushes, bitrixPushes, slackPosts;
    QJsonArray profiles;
    // Only grows, so createProfile never reuses the number of a deleted profile.
    int nextProfile = 1;

    explicit Impl(FakeBackend &b)
        : backend(b)
    {
    }

    Reply status(const QString &name)
    {
        std::lock_guard lock(mutex);
        // An unknown name gives a default Link, not connected and without reauth, and adds no
        // entry.
        const Link l = links.value(name);
        QJsonObject o { { "connected", l.connected }, { "needsReauth", l.needsReauth } };
        // Extra fields are merged only while connected; a key named connected or needsReauth there
        // would replace the computed value.
        if (l.connected) {
            for (auto it = l.statusExtra.begin(); it != l.statusExtra.end(); ++it)
                o.insert(it.key(), it.value());
        }
        return jsonReply(200, o);
    }

    Reply start(const QString &name, const RecordedRequest &r)
    {
        // The appState is passed on as the state query, e.g. appState "abc" for slack gives
        // <baseUrl>/fake-consent/slack?state=abc.
        const QString state = bodyOf(r).value("appState").toString();
        if (state.isEmpty())
            return error(400, "bad_request", "Нет состояния");
        QUrl page(backend.baseUrl() + "/fake-consent/" + name);
        page.setQuery(QUrlQuery { { "state", state } });
        return jsonReply(200, QJsonObject { { "authorizeUrl", page.toString(QUrl::FullyEncoded) } });
    }

    // The consent page: agrees at once and sends the browser back to the program.
    Reply consent(const QString &name, const RecordedRequest &r)
    {
        // A fresh UUID per page visit; visiting twice issues two tokens, each usable once.
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            std::lock_guard lock(mutex);
            issuedTokens.insert(token, name);
        }
        QUrl back(QStringLiteral("talvona://%1-connected").arg(name));
        back.setQuery(QUrlQuery { { "state", queryValue(r, "state") }, { "link", token } });
        // A 302 with no content type and an empty body; only the Location header carries data.
        Reply reply = Reply::empty(302);
        reply.headers.append({ "Location", back.toString(QUrl::FullyEncoded).toUtf8() });
        return reply;
    }

    Reply finalize(const QString &name, const RecordedRequest &r)
    {
        const QString token = bodyOf(r).value("linkToken").toString();
        std::lock_guard lock(mutex);
        // Rejects unknown tokens and tokens issued for another integration; an empty or missing
        // token maps to an empty name and fails too.
        if (issuedTokens.value(token) != name)
            return error(400, "invalid_link", "Ссылка подключения недействительна");
        issuedTokens.remove(token);
        // operator[] creates the entry on first connect and keeps any statusExtra set earlier
        // through setLink.
        Link &l = links[name];
        l.connected = true;
        l.needsReauth = false;
        return jsonReply(200, QJsonObject { { "connected", true } });
    }

    Reply disconnect(const QString &name)
    {
        std::lock_guard lock(mutex);
        // Creates the entry if absent and keeps statusExtra, which status hides while
        // disconnected.
        links[name].connected = false;
        links[name].needsReauth = false;
        return Reply::empty(204);
    }

    Reply notConnected(const QString &name)
    {
        // Google Drive's code uses "gdrive" instead of its path name, giving gdrive_not_connected;
        // others give "<name>_not_connected".
        const QString code = (name == "google-drive" ? QStringLiteral("gdrive") : name) + "_not_connected";
        return error(409, code, "Интеграция не подключена");
    }

    // Takes the lock itself, so handlers call it before locking: std::mutex is not recursive.
    bool isConnected(const QString &name) const
    {
        std::lock_guard lock(mutex);
        return links.value(name).connected;
    }

    Reply bitrixConnect(const RecordedRequest &r)
    {
        // StrictMode makes the parser reject malformed input instead of repairing it.
        const QUrl url(bodyOf(r).value("webhookUrl").toString(), QUrl::StrictMode);
        const QStringList parts = url.path().split('/', Qt::SkipEmptyParts);
        if (url.scheme() != "https" || url.host().isEmpty() || parts.size() != 3 || parts[0] != "rest")
            return error(400, "bitrix24_bad_webhook", "Неверный URL вебхука Bitrix24.");
        std::lock_guard lock(mutex);
        Link &l = links["bitrix24"];
        l.connected = true;
        l.needsReauth = false;
        // The portal host becomes a status field, so later status replies show portalDomain while
        // connected.
        l.statusExtra.insert("portalDomain", url.host());
        return jsonReply(200, QJsonObject { { "connected", true }, { "portalDomain", url.host() } });
    }

    Reply catalogue(const QString &name, const QString &key, const QJsonArray &list)
    {
        // Every catalogue is refused with 409 while its integration is disconnected.
        if (!isConnected(name))
            return notConnected(name);
        return jsonReply(200, QJsonObject { { key, list } });
    }

    Reply workspaceList(const RecordedRequest &r, const QString &key)
    {
        // The workspace is required but only shapes the made-up ids and names.
        const QString workspace = queryValue(r, "workspace");
        if (workspace.isEmpty())
            return error(400, "bad_request", "Не указано рабочее пространство");
        QJsonArray list;
        // Two entries per list: for workspace w1 and key projects the gids are w1-projects-1 and
        // w1-projects-2 and the first name is "projects 1 (w1)"; users also get an email.
        for (int i = 1; i <= 2; ++i) {
            QJsonObject o { { "gid", QStringLiteral("%1-%2-%3").arg(workspace, key).arg(i) },
                { "name", QStringLiteral("%1 %2 (%3)").arg(key).arg(i).arg(workspace) } };
            if (key == "users")
                o.insert("email", QStringLiteral("user%1@example.com").arg(i));
            list.append(o);
        }
        // The workspace check runs before the connection check, so a missing workspace answers 400
        // even when Asana is disconnected.
        return catalogue("asana", key, list);
    }

    Reply asanaTasks(const RecordedRequest &r)
    {
        if (!isConnected("asana"))
            return notConnected("asana");
        const QJsonObject body = bodyOf(r);
        std::lock_guard lock(mutex);
        asanaPushes.append(body);
        QJsonArray created;
        const QJsonArray tasks = body.value("tasks").toArray();
        for (int i = 0; i < tasks.size(); ++i) {
            // Gids come from the push count after appending and the task index: the second push
            // with three tasks yields t200, t201 and t202.
            const QString gid = QStringLiteral("t%1").arg(asanaPushes.size() * 100 + i);
            created.append(QJsonObject { { "gid", gid }, { "permalinkUrl", "https://app.asana.com/0/0/" + gid } });
        }
        QJsonObject reply { { "created", created } };
        // An existing projectGid is echoed; otherwise newProjectName gets the fixed gid p-new;
        // with neither, no project fields are returned.
        if (body.contains("projectGid"))
            reply.insert("projectGid", body.value("projectGid"));
        else if (body.contains("newProjectName")) {
            reply.insert("projectGid", "p-new");
            reply.insert("projectName", body.value("newProjectName"));
        }
        return jsonReply(200, reply);
    }

    Reply bitrixTasks(const RecordedRequest &r)
    {
        if (!isConnected("bitrix24"))
            return notConnected("bitrix24");
        const QJsonObject body = bodyOf(r);
        std::lock_guard lock(mutex);
        bitrixPushes.append(body);
        QJsonArray created;
        for (int i = 0; i < body.value("tasks").toArray().size(); ++i)
            created.append(QString::number(bitrixPushes.size() * 100 + i));
        return jsonReply(200, QJsonObject { { "created", created } });
    }

    Reply slackPost(const RecordedRequest &r)
    {
        if (!isConnected("slack"))
            return notConnected("slack");
        const QJsonObject body = bodyOf(r);
        std::lock_guard lock(mutex);
        slackPosts.append(body);
        // ts ends in the post count padded to six digits after a fixed prefix, e.g. the third post
        // ends in 000003.
        return jsonReply(200,
            QJsonObject { { "ok", true }, { "channelId", body.value("channelId") },
                { "ts", QStringLiteral("1700000000.%1").arg(slackPosts.size(), 6, 10, QLatin1Char('0')) } });
    }

    Reply listProfiles()
    {
        std::lock_guard lock(mutex);
        QJsonObject reply { { "profiles", profiles } };
        // defaultProfileId is left out when no profile is default; if several are marked, the last
        // one in the list wins.
        for (const QJsonValue &p : profiles) {
            if (p.toObject().value("isDefault").toBool())
                reply.insert("defaultProfileId", p.toObject().value("id"));
        }
        return jsonReply(200, reply);
    }

    Reply createProfile(const RecordedRequest &r)
    {
        const QString name = bodyOf(r).value("name").toString();
        // Whitespace-only names are refused; an accepted name is stored untrimmed.
        if (name.trimmed().isEmpty())
            return error(400, "bad_request", "Пустое имя профиля");
        std::lock_guard lock(mutex);
        // A profile created into an empty list becomes default; sortOrder is its position at
        // creation, so a third profile gets 2.
        const QJsonObject p { { "id", QStringLiteral("prof-%1").arg(nextProfile++) }, { "name", name },
            { "isDefault", profiles.isEmpty() }, { "sortOrder", profiles.size() }, { "storageMode", "LOCAL" },
            { "asanaAutoPush", false }, { "asanaProjectMode", "EXISTING" } };
        profiles.append(p);
        return jsonReply(201, p);
    }

    // "/v1/profiles/<id>": the id as the server decoded it.
    Reply changeProfile(const RecordedRequest &r)
    {
        // Everything after the prefix is the id, matched by the route's trailing "*".
        const QString id = r.path.mid(QStringLiteral("/v1/profiles/").size());
        std::lock_guard lock(mutex);
        for (int i = 0; i < profiles.size(); ++i) {
            QJsonObject p = profiles[i].toObject();
            if (p.value("id").toString() != id)
                continue;
            // Deleting does not move isDefault elsewhere, so removing the default profile leaves
            // none marked.
            if (r.method == "DELETE") {
                profiles.removeAt(i);
                return Reply::empty(204);
            }
            const QJsonObject patch = bodyOf(r);
            // isDefault true first clears the flag on every profile, and the copy below then sets
            // it on this one; isDefault false clears it only here.
            if (patch.value("isDefault").toBool()) {
                for (int j = 0; j < profiles.size(); ++j) {
                    QJsonObject other = profiles[j].toObject();
                    other.insert("isDefault", false);
                    profiles[j] = other;
                }
            }
            // id and sortOrder cannot be changed by a patch; every other key, known or not, is
            // copied in.
            for (auto it = patch.begin(); it != patch.end(); ++it) {
                if (it.key() != "id" && it.key() != "sortOrder")
                    p.insert(it.key(), it.value());
            }
            profiles[i] = p;
            return jsonReply(200, p);
        }
        // Also the answer for DELETE of an unknown id.
        return error(404, "not_found", "Профиль не найден");
    }
};

FakeIntegrationsBackend::FakeIntegrationsBackend(FakeBackend &backend)
    : d(std::make_shared<Impl>(backend))
{
    // If this object is destroyed while its routes are still installed, lock fails and the route
    // answers 503 instead of touching freed state.
    std::weak_ptr<Impl> weak = d;
    const auto route = [&backend, weak](const QString &method, const QString &path, auto body) {
        backend.on(method, path, Handler([weak, body](const RecordedRequest &r) {
            if (auto impl = weak.lock())
                return body(*impl, r);
            return Reply::empty(503);
        }));
    };
    // Status and disconnect for all four integrations; start, consent and finalize only for the
    // three browser-linked ones.
    for (const QString &name : kBrowserLinked + QStringList { "bitrix24" }) {
        const QString base = "/v1/integrations/" + name;
        route("GET", base, [name](Impl &i, const RecordedRequest &) { return i.status(name); });
        route("POST", base + "/disconnect", [name](Impl &i, const RecordedRequest &) { return i.disconnect(name); });
    }
    for (const QString &name : kBrowserLinked) {
        const QString base = "/v1/integrations/" + name;
        route("POST", base + "/start", [name](Impl &i, const RecordedRequest &r) { return i.start(name, r); });
        route("GET", "/fake-consent/" + name, [name](Impl &i, const RecordedRequest &r) { return i.consent(name, r); });
        route("POST", base + "/finalize", [name](Impl &i, const RecordedRequest &r) { return i.finalize(name, r); });
    }

    // Merges the body into Asana's statusExtra so the fields show in later status replies, and
    // echoes the patch.
    route("PATCH", "/v1/integrations/asana", [](Impl &i, const RecordedRequest &r) {
        if (!i.isConnected("asana"))
            return i.notConnected("asana");
        const QJsonObject patch = bodyOf(r);
        std::lock_guard lock(i.mutex);
        QJsonObject &extra = i.links["asana"].statusExtra;
        for (auto it = patch.begin(); it != patch.end(); ++it)
            extra.insert(it.key(), it.value());
        return jsonReply(200, patch);
    });
    route("GET", "/v1/integrations/asana/workspaces", [](Impl &i, const RecordedRequest &) {
        return i.catalogue("asana", "workspaces",
            QJsonArray { QJsonObject { { "gid", "w1" }, { "name", "Рабочее пространство" } },
                QJsonObject { { "gid", "w2" }, { "name", "Второе пространство" } } });
    });
    // Projects, teams and users share one handler and differ only in the list key.
    for (const QString &key : { QStringLiteral("projects"), QStringLiteral("teams"), QStringLiteral("users") })
        route("GET", "/v1/integrations/asana/" + key,
            [key](Impl &i, const RecordedRequest &r) { return i.workspaceList(r, key); });
    route("POST", "/v1/integrations/asana/tasks", [](Impl &i, const RecordedRequest &r) { return i.asanaTasks(r); });

    route("POST", "/v1/integrations/bitrix24/connect",
        [](Impl &i, const RecordedRequest &r) { return i.bitrixConnect(r); });
    route("GET", "/v1/integrations/bitrix24/groups", [](Impl &i, const RecordedRequest &) {
        return i.catalogue("bitrix24", "groups",
            QJsonArray { QJsonObject { { "id", "11" }, { "name", "Отдел продаж" } },
                QJsonObject { { "id", "12" }, { "name", "Разработка" } } });
    });
    route("GET", "/v1/integrations/bitrix24/users", [](Impl &i, const RecordedRequest &) {
        return i.catalogue("bitrix24", "users",
            QJsonArray { QJsonObject { { "id", "1" }, { "name", "Анна Петрова" }, { "email", "anna@example.com" } },
                QJsonObject { { "id", "2" }, { "name", "Иван Смирнов" } } });
    });
    route(
        "POST", "/v1/integrations/bitrix24/tasks", [](Impl &i, const RecordedRequest &r) { return i.bitrixTasks(r); });

    route("GET", "/v1/integrations/slack/channels", [](Impl &i, const RecordedRequest &) {
        return i.catalogue("slack", "channels",
            QJsonArray {
                QJsonObject { { "id", "C1" }, { "name", "general" }, { "isPrivate", false }, { "isMember", true } },
                QJsonObject {
                    { "id", "C2" }, { "name", "team-private" }, { "isPrivate", true }, { "isMember", true } } });
    });
    route("POST", "/v1/integrations/slack/post", [](Impl &i, const RecordedRequest &r) { return i.slackPost(r); });

    route("GET", "/v1/profiles", [](Impl &i, const RecordedRequest &) { return i.listProfiles(); });
    route("POST", "/v1/profiles", [](Impl &i, const RecordedRequest &r) { return i.createProfile(r); });
    // PATCH and DELETE share changeProfile, which branches on the method.
    route("PATCH", "/v1/profiles/*", [](Impl &i, const RecordedRequest &r) { return i.changeProfile(r); });
    route("DELETE", "/v1/profiles/*", [](Impl &i, const RecordedRequest &r) { return i.changeProfile(r); });
}

FakeIntegrationsBackend::~FakeIntegrationsBackend() = default;

// A copy; an unknown name gives a default Link.
FakeIntegrationsBackend::Link FakeIntegrationsBackend::link(const QString &name) const
{
    std::lock_guard lock(d->mutex);
    return d->links.value(name);
}

void FakeIntegrationsBackend::setLink(const QString &name, const Link &link)
{
    std::lock_guard lock(d->mutex);
    // Replaces the whole link, statusExtra included.
    d->links[name] = link;
}

QList<QJsonObject> FakeIntegrationsBackend::asanaPushes() const
{
    std::lock_guard lock(d->mutex);
    // Copied under the lock, so the test gets a stable list while handlers keep appending.
    return d->asanaPushes;
}

QList<QJsonObject> FakeIntegrationsBackend::bitrixPushes() const
{
    std::lock_guard lock(d->mutex);
    return d->bitrixPushes;
}

QList<QJsonObject> FakeIntegrationsBackend::slackPosts() const
{
    std::lock_guard lock(d->mutex);
    return d->slackPosts;
}

QJsonArray FakeIntegrationsBackend::profiles() const
{
    std::lock_guard lock(d->mutex);
    return d->profiles;
}

// Replaces the list but not nextProfile, so created ids continue the earlier count.
void FakeIntegrationsBackend::setProfiles(const QJsonArray &profiles)
{
    std::lock_guard lock(d->mutex);
    d->profiles = profiles;
}

} // namespace fake
