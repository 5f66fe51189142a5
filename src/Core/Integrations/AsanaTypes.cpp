/*
 * Decodes the backend's JSON for Asana catalogue entries, created tasks and per-task errors, and
 * turns an AsanaError into text for the user. Required fields go through requireString or
 * requireInt; email and permalinkUrl may be missing.
 */
#include "Core/Integrations/AsanaTypes.h"

#include "Core/Net/BackendJson.h"

using namespace BackendJson;

AsanaWorkspace AsanaWorkspace::fromJson(const QJsonObject &o)
{
    return { requireString(o, QStringLiteral("gid")), requireString(o, QStringLiteral("name")) };
}

AsanaUser AsanaUser::fromJson(const QJsonObject &o)
{
    return { requireString(o, QStringLiteral("gid")), requireString(o, QStringLiteral("name")),
        optionalString(o, QStringLiteral("email")) };
}

AsanaCreatedTask AsanaCreatedTask::fromJson(const QJsonObject &o)
{
    return { requireString(o, QStringLiteral("gid")), optionalString(o, QStringLiteral("permalinkUrl")) };
}

AsanaTaskError AsanaTaskError::fromJson(const QJsonObject &o)
{
    return { requireInt(o, QStringLiteral("index")), requireString(o, QStringLiteral("message")) };
}

// Gids in the order of `created`, which is the reply's order.
QStringList AsanaSendResult::createdGids() const
{
    QStringList out;
    for (const AsanaCreatedTask &t : created)
        out << t.gid;
    return out;
}

AsanaError::AsanaError(Kind kind, QString text)
    : kind(kind)
    , text(std::move(text))
{
}

// Only `other` shows the backend's text. The other kinds map to fixed messages, so their `text` is
// ignored.
QString AsanaError::description() const
{
    switch (kind) {
    case Kind::other:
        return text;
    case Kind::reauthRequired:
        return QStringLiteral("Доступ к Asana истёк — переподключите аккаунт.");
    case Kind::noProject:
        return QStringLiteral("Не выбран проект Asana.");
    case Kind::notConnected:
        return QStringLiteral("Asana не подключена.");
    }
    // Reached only for a value outside the enum.
    return text;
}
