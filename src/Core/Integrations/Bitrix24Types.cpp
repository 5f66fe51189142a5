/*
 * Decodes the backend's JSON for Bitrix24 groups, users and per-task errors, and gives
 * Bitrix24Error its user text. Ids and names are required fields; email is optional.
 */
#include "Core/Integrations/Bitrix24Types.h"

#include "Core/Net/BackendJson.h"

using namespace BackendJson;

BitrixGroup BitrixGroup::fromJson(const QJsonObject &o)
{
    return { requireString(o, QStringLiteral("id")), requireString(o, QStringLiteral("name")) };
}

BitrixUser BitrixUser::fromJson(const QJsonObject &o)
{
    return { requireString(o, QStringLiteral("id")), requireString(o, QStringLiteral("name")),
        optionalString(o, QStringLiteral("email")) };
}

BitrixTaskError BitrixTaskError::fromJson(const QJsonObject &o)
{
    return { requireInt(o, QStringLiteral("index")), requireString(o, QStringLiteral("message")) };
}

Bitrix24Error::Bitrix24Error(Kind kind, QString text)
    : kind(kind)
    , text(std::move(text))
{
}

// Only `other` uses the backend's text. The other kinds map to fixed messages.
QString Bitrix24Error::description() const
{
    switch (kind) {
    case Kind::other:
        return text;
    case Kind::reauthRequired:
        return QStringLiteral("Доступ к Bitrix24 истёк — переподключите портал.");
    case Kind::notConnected:
        return QStringLiteral("Bitrix24 не подключён.");
    }
    // Reached only for a value outside the enum.
    return text;
}
