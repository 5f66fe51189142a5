/*
 * Declares the transcript segment value: speaker id, start and end times in seconds, and text,
 * with JSON conversion, equality and hashing.
 */
#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

// One utterance of a transcript.
struct MeetingSegment
{
    QString speakerId;
    double startSeconds = 0;
    double endSeconds = 0;
    QString text;

    static MeetingSegment fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const MeetingSegment &) const = default;
};

size_t qHash(const MeetingSegment &s, size_t seed = 0);
