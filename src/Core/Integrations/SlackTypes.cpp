/*
 * Decodes a channel from the backend and gives the user-facing text for each SlackError kind.
 */
#include "Core/Integrations/SlackTypes.h"

#include "Core/Net/BackendJson.h"

using namespace BackendJson;

SlackChannel SlackChannel::fromJson(const QJsonObject &o)
{
    return { requireString(o, QStringLiteral("id")), requireString(o, QStringLiteral("name")),
        requireBool(o, QStringLiteral("isPrivate")), requireBool(o, QStringLiteral("isMember")) };
}

SlackError::SlackError(Kind kind, QString text)
    : kind(kind)
    , text(std::move(text))
{
}

QString SlackError::description() const
{
    // reauthRequired and notConnected use fixed texts and ignore text; the final return covers a
    // kind value outside the enum.
    switch (kind) {
    case Kind::other:
        return text;
    case Kind::reauthRequired:
        return QStringLiteral("Доступ к Slack истёк — переподключите аккаунт.");
    case Kind::notConnected:
        return QStringLiteral("Slack не подключён.");
    }
    return text;
}
