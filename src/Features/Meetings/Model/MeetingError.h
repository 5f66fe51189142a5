#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// A failure the backend reports for a meeting.
struct MeetingError
{
    QString code;
    std::optional<QString> message;

    static MeetingError fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const MeetingError &) const = default;
};
