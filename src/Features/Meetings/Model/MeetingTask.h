#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// One task found in a meeting; only the title is required, the rest is the
// backend's free text.
struct MeetingTask
{
    QString title;
    std::optional<QString> description;
    std::optional<QString> ownerHint;
    std::optional<QString> dueOn;
    std::optional<QString> dueHint;
    std::optional<QString> importance;
    std::optional<QString> confidence;
    std::optional<QString> quote;

    MeetingTask() = default;
    explicit MeetingTask(QString title, std::optional<QString> description = std::nullopt,
        std::optional<QString> ownerHint = std::nullopt, std::optional<QString> dueOn = std::nullopt,
        std::optional<QString> dueHint = std::nullopt, std::optional<QString> importance = std::nullopt,
        std::optional<QString> confidence = std::nullopt, std::optional<QString> quote = std::nullopt);

    // False only for the confidence "low" exactly.
    bool isConfident() const;
    // title|dueOn|ownerHint, absent parts empty. Not unique by construction.
    QString id() const;

    static MeetingTask fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const MeetingTask &) const = default;
};

size_t qHash(const MeetingTask &t, size_t seed = 0);
