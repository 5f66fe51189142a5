#pragma once

#include "Features/Meetings/Model/MeetingSource.h"
#include "Features/Meetings/Model/MeetingStatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One entry of a list of meetings as the backend describes it. No request of
// the program returns it yet; it is part of the data model only.
struct MeetingListItem
{
    QString meetingId;
    MeetingStatus status = MeetingStatus::UPLOADING;
    QDateTime createdAt;
    std::optional<QString> noteDate;
    std::optional<QDateTime> completedAt;
    qint64 durationSeconds = 0;
    std::optional<QString> language;
    std::optional<QString> appName;
    std::optional<QString> title;
    std::optional<qint64> detectedSpeakers;
    std::optional<MeetingSource> source;
    std::optional<QString> failureCode;
    std::optional<QDateTime> asanaSyncedAt;
    std::optional<QString> asanaProjectName;

    const QString &id() const { return meetingId; }

    static MeetingListItem fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const MeetingListItem &) const = default;
};
