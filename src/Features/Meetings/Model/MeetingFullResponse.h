#pragma once

#include "Features/Meetings/Model/MeetingStatusResponse.h"
#include "Features/Meetings/Model/MeetingSummary.h"
#include "Features/Meetings/Model/MeetingTranscript.h"

#include <QList>

// The backend's full view of a meeting: the reply to GET /v1/meeting/<id>.
// Every field of the status view, then the results.
struct MeetingFullResponse : MeetingStatusResponse
{
    std::optional<MeetingTranscript> transcript;
    std::optional<MeetingSummary> summary;
    std::optional<QString> verboseText;
    std::optional<QDateTime> asanaSyncedAt;
    std::optional<QList<QString>> asanaTaskGids;
    std::optional<QString> asanaProjectGid;
    std::optional<QString> asanaProjectName;

    static MeetingFullResponse fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const MeetingFullResponse &) const = default;
};
