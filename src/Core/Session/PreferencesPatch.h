#pragma once

#include "Core/Session/BackendPreferences.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// A change to some of the account's preferences; absent fields stay as they are.
struct PreferencesPatch
{
    std::optional<QString> transcribeLanguage;
    std::optional<bool> cleanupEnabled;
    std::optional<bool> devModeEnabled;
    std::optional<QString> meetingStorageMode;

    // Only the present fields; an empty patch gives an empty object.
    QJsonObject toJson() const;
    static PreferencesPatch fromJson(const QJsonObject &o); // throws DecodingError

    bool isEmpty() const;
    // Every field `newer` holds replaces the same field here.
    void merge(const PreferencesPatch &newer);
    // `base` with this patch's present fields put in.
    BackendPreferences applied(BackendPreferences base) const;

    bool operator==(const PreferencesPatch &) const = default;
};
