/*
 * Carries a partial preferences change in four optional fields, where an empty optional means
 * leave the field as it is. toJson and fromJson map only the keys that are present. merge folds a
 * later patch over an earlier one. applied lays the patch over a full BackendPreferences to give
 * the result the change would produce.
 */
#include "Core/Session/PreferencesPatch.h"

#include "Core/Net/BackendJson.h"

QJsonObject PreferencesPatch::toJson() const
{
    QJsonObject o;
    if (transcribeLanguage)
        o.insert(QStringLiteral("transcribeLanguage"), *transcribeLanguage);
    if (cleanupEnabled)
        o.insert(QStringLiteral("cleanupEnabled"), *cleanupEnabled);
    if (devModeEnabled)
        o.insert(QStringLiteral("devModeEnabled"), *devModeEnabled);
    if (meetingStorageMode)
        o.insert(QStringLiteral("meetingStorageMode"), *meetingStorageMode);
    return o;
}

PreferencesPatch PreferencesPatch::fromJson(const QJsonObject &o)
{
    PreferencesPatch p;
    p.transcribeLanguage = BackendJson::optionalString(o, QStringLiteral("transcribeLanguage"));
    p.cleanupEnabled = BackendJson::optionalBool(o, QStringLiteral("cleanupEnabled"));
    p.devModeEnabled = BackendJson::optionalBool(o, QStringLiteral("devModeEnabled"));
    p.meetingStorageMode = BackendJson::optionalString(o, QStringLiteral("meetingStorageMode"));
    return p;
}

bool PreferencesPatch::isEmpty() const
{
    return !transcribeLanguage && !cleanupEnabled && !devModeEnabled && !meetingStorageMode;
}

void PreferencesPatch::merge(const PreferencesPatch &newer)
{
    // Field by field, the newer value wins when present; a field newer lacks keeps this patch's
    // value, so a language change merged with a cleanup change holds both.
    if (newer.transcribeLanguage)
        transcribeLanguage = newer.transcribeLanguage;
    if (newer.cleanupEnabled)
        cleanupEnabled = newer.cleanupEnabled;
    if (newer.devModeEnabled)
        devModeEnabled = newer.devModeEnabled;
    if (newer.meetingStorageMode)
        meetingStorageMode = newer.meetingStorageMode;
}

BackendPreferences PreferencesPatch::applied(BackendPreferences base) const
{
    if (transcribeLanguage)
        base.transcribeLanguage = *transcribeLanguage;
    if (cleanupEnabled)
        base.cleanupEnabled = *cleanupEnabled;
    if (devModeEnabled)
        base.devModeEnabled = *devModeEnabled;
    // Assigns the optional itself, since the base's storage mode is also optional.
    if (meetingStorageMode)
        base.meetingStorageMode = meetingStorageMode;
    return base;
}
