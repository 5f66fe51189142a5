#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The backend's figures about the separation of speakers; all optional.
struct MeetingDiarizationMeta
{
    std::optional<qint64> channels;
    std::optional<double> avgConfidence;
    std::optional<qint64> paragraphCount;
    std::optional<QString> model;
    std::optional<bool> multichannel;
    std::optional<double> audioDurationSec;

    // Fewer than two channels, else an average confidence under 0.6.
    bool isLowQuality() const;

    static MeetingDiarizationMeta fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const MeetingDiarizationMeta &) const = default;
};
