/*
 * Reads and writes a meeting summary: the text and both string lists are required, and the task
 * list is optional.
 */
#include "Features/Meetings/Model/MeetingSummary.h"

#include "Features/Meetings/Model/MeetingJson.h"

MeetingSummary MeetingSummary::fromJson(const QJsonObject &o)
{
    MeetingSummary s;
    s.text = BackendJson::requireString(o, QStringLiteral("text"));
    s.keyPoints = MeetingJson::requireStringList(o, QStringLiteral("keyPoints"));
    s.actionItems = MeetingJson::requireStringList(o, QStringLiteral("actionItems"));
    s.tasks = MeetingJson::optionalObjectList<MeetingTask>(o, QStringLiteral("tasks"));
    return s;
}

QJsonObject MeetingSummary::toJson() const
{
    QJsonObject o { { QStringLiteral("text"), text }, { QStringLiteral("keyPoints"), MeetingJson::toArray(keyPoints) },
        { QStringLiteral("actionItems"), MeetingJson::toArray(actionItems) } };
    // Absent tasks write no key, but an empty list writes an empty array, so the two stay distinct
    // after a round trip.
    if (tasks)
        o.insert(QStringLiteral("tasks"), MeetingJson::toArray(*tasks));
    return o;
}
