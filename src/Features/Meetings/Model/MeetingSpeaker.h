#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// One speaker of a transcript. channelHint "user" is the microphone channel,
// "system" the call audio; any other text counts as no hint but is kept.
struct MeetingSpeaker
{
    QString id;
    std::optional<QString> channelHint;

    static MeetingSpeaker fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const MeetingSpeaker &) const = default;
};

size_t qHash(const MeetingSpeaker &s, size_t seed = 0);
