#pragma once

#include "Features/Meetings/Model/MeetingDiarizationMeta.h"
#include "Features/Meetings/Model/MeetingError.h"
#include "Features/Meetings/Model/MeetingSource.h"
#include "Features/Meetings/Model/MeetingStatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The backend's status view of a meeting: the reply to
// GET /v1/meeting/<id>/status. Dates follow the backend rule (with or without
// fractional seconds); every value must have its JSON type, nothing is converted.
struct MeetingStatusResponse
{
    QString meetingId;
    MeetingStatus status = MeetingStatus::UPLOADING;
    qint64 progress = 0;
    QDateTime createdAt;
    std::optional<QString> noteDate;
    std::optional<QDateTime> completedAt;
    qint64 durationSeconds = 0;
    std::optional<QString> language;
    std::optional<QString> appName;
    std::optional<QString> title;
    std::optional<qint64> detectedSpeakers;
    std::optional<MeetingSource> source;
    std::optional<QString> channelLayout;
    std::optional<MeetingDiarizationMeta> diarizationMeta;
    std::optional<QDateTime> estimatedReadyAt;
    std::optional<MeetingError> error;

    static MeetingStatusResponse fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const MeetingStatusResponse &) const = default;

protected:
    void readStatusFields(const QJsonObject &o);
    void writeStatusFields(QJsonObject &o) const;
};
