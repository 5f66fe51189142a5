#pragma once

#include <QList>
#include <QString>

// What the profile picker shows of one destination profile.
struct MeetingProfileChoice
{
    QString id;
    QString name;
    bool isDefault = false;
    bool operator==(const MeetingProfileChoice &) const = default;
};

using MeetingProfileChoices = QList<MeetingProfileChoice>;
