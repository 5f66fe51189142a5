/*
 * Converts the account's preferences between the struct and the backend's JSON object; the
 * language and both flags go through BackendJson's require helpers, while the storage mode is read
 * with optionalString.
 */
#include "Core/Session/BackendPreferences.h"

#include "Core/Net/BackendJson.h"

BackendPreferences BackendPreferences::fromJson(const QJsonObject &o)
{
    BackendPreferences p;
    p.transcribeLanguage = BackendJson::requireString(o, QStringLiteral("transcribeLanguage"));
    p.cleanupEnabled = BackendJson::requireBool(o, QStringLiteral("cleanupEnabled"));
    p.devModeEnabled = BackendJson::requireBool(o, QStringLiteral("devModeEnabled"));
    p.meetingStorageMode = BackendJson::optionalString(o, QStringLiteral("meetingStorageMode"));
    return p;
}

QJsonObject BackendPreferences::toJson() const
{
    QJsonObject o { { QStringLiteral("transcribeLanguage"), transcribeLanguage },
        { QStringLiteral("cleanupEnabled"), cleanupEnabled }, { QStringLiteral("devModeEnabled"), devModeEnabled } };
    // The key is written only when set, so preferences read without meetingStorageMode are written
    // back without it.
    if (meetingStorageMode)
        o.insert(QStringLiteral("meetingStorageMode"), *meetingStorageMode);
    return o;
}
