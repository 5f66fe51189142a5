#pragma once

#include "Features/Meetings/Model/MeetingTask.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The summary of a meeting. An absent task list and an empty one are
// different values and are written differently.
struct MeetingSummary
{
    QString text;
    QList<QString> keyPoints;
    QList<QString> actionItems;
    std::optional<QList<MeetingTask>> tasks;

    static MeetingSummary fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const MeetingSummary &) const = default;
};
