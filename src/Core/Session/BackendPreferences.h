#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The account's processing preferences, kept on the backend.
struct BackendPreferences
{
    QString transcribeLanguage = QStringLiteral("ru");
    bool cleanupEnabled = true;
    bool devModeEnabled = false;
    std::optional<QString> meetingStorageMode;

    static BackendPreferences fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const BackendPreferences &) const = default;
};
