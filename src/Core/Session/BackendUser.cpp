/*
 * Converts the signed-in account between BackendUser and the backend's JSON object, with both
 * dates passing through BackendJson's date decoding and encoding.
 */
#include "Core/Session/BackendUser.h"

#include "Core/Net/BackendJson.h"

BackendUser BackendUser::fromJson(const QJsonObject &o)
{
    BackendUser u;
    u.id = BackendJson::requireString(o, QStringLiteral("id"));
    u.email = BackendJson::requireString(o, QStringLiteral("email"));
    // Unlike createdAt, the verification date may be absent; toJson likewise writes its key only
    // when it holds a value.
    u.emailVerifiedAt = BackendJson::decodeOptionalDate(o, QStringLiteral("emailVerifiedAt"));
    u.isAdmin = BackendJson::requireBool(o, QStringLiteral("isAdmin"));
    u.createdAt = BackendJson::requireDate(o, QStringLiteral("createdAt"));
    return u;
}

QJsonObject BackendUser::toJson() const
{
    QJsonObject o { { QStringLiteral("id"), id }, { QStringLiteral("email"), email },
        { QStringLiteral("isAdmin"), isAdmin }, { QStringLiteral("createdAt"), BackendJson::encodeDate(createdAt) } };
    if (emailVerifiedAt)
        o.insert(QStringLiteral("emailVerifiedAt"), BackendJson::encodeDate(*emailVerifiedAt));
    return o;
}
