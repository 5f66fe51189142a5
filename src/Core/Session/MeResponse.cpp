/*
 * Decodes the reply by handing its required user and preferences objects to their own decoders.
 */
#include "Core/Session/MeResponse.h"

#include "Core/Net/BackendJson.h"

MeResponse MeResponse::fromJson(const QJsonObject &o)
{
    return MeResponse { BackendUser::fromJson(BackendJson::requireObject(o, QStringLiteral("user"))),
        BackendPreferences::fromJson(BackendJson::requireObject(o, QStringLiteral("preferences"))) };
}
