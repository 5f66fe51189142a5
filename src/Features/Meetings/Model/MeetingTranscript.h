#pragma once

#include "Features/Meetings/Model/MeetingSegment.h"
#include "Features/Meetings/Model/MeetingSpeaker.h"

#include <QJsonObject>
#include <QList>

// The whole transcript: segments in spoken order and the speakers they name.
// Both keys are required, also when their lists are empty.
struct MeetingTranscript
{
    QList<MeetingSegment> segments;
    QList<MeetingSpeaker> speakers;

    static MeetingTranscript fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const MeetingTranscript &) const = default;
};
