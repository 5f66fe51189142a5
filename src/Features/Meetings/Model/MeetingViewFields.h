/*
 * Reads and writes the meeting fields that every backend view shares, through two templates that
 * work on any struct with members of these names. read requires meetingId, status, createdAt and
 * durationSeconds and treats the rest as optional; write inserts the required keys unconditionally
 * and the optional ones only when set. Status and source go through their raw-string converters,
 * so an unknown value throws DecodingError.
 */
#pragma once

#include "Features/Meetings/Model/MeetingJson.h"
#include "Features/Meetings/Model/MeetingSource.h"
#include "Features/Meetings/Model/MeetingStatus.h"

#include <QJsonObject>

// The fields every backend view of a meeting carries (the list entry, the
// status and the full view), read and written in one place. `View` has the
// members of these names and types.
namespace MeetingViewFields {

template <typename View> void read(const QJsonObject &o, View &v)
{
    v.meetingId = BackendJson::requireString(o, QStringLiteral("meetingId"));
    // The status key must be a string, and that string must then match a raw status exactly.
    v.status = meetingStatusFromRaw(BackendJson::requireString(o, QStringLiteral("status")));
    v.createdAt = BackendJson::requireDate(o, QStringLiteral("createdAt"));
    v.noteDate = BackendJson::optionalString(o, QStringLiteral("noteDate"));
    v.completedAt = BackendJson::decodeOptionalDate(o, QStringLiteral("completedAt"));
    v.durationSeconds = BackendJson::requireInt(o, QStringLiteral("durationSeconds"));
    v.language = BackendJson::optionalString(o, QStringLiteral("language"));
    v.appName = BackendJson::optionalString(o, QStringLiteral("appName"));
    v.title = BackendJson::optionalString(o, QStringLiteral("title"));
    v.detectedSpeakers = MeetingJson::optionalInt(o, QStringLiteral("detectedSpeakers"));
    // An unknown source string throws rather than being dropped. When no string comes back,
    // v.source is not assigned and keeps whatever it held.
    if (const auto s = BackendJson::optionalString(o, QStringLiteral("source")))
        v.source = meetingSourceFromRaw(*s);
}

template <typename View> void write(QJsonObject &o, const View &v)
{
    o.insert(QStringLiteral("meetingId"), v.meetingId);
    // Written by raw name, the inverse of the decoding in read.
    o.insert(QStringLiteral("status"), meetingStatusRaw(v.status));
    o.insert(QStringLiteral("createdAt"), BackendJson::encodeDate(v.createdAt));
    MeetingJson::put(o, QStringLiteral("noteDate"), v.noteDate);
    MeetingJson::putDate(o, QStringLiteral("completedAt"), v.completedAt);
    o.insert(QStringLiteral("durationSeconds"), v.durationSeconds);
    MeetingJson::put(o, QStringLiteral("language"), v.language);
    MeetingJson::put(o, QStringLiteral("appName"), v.appName);
    MeetingJson::put(o, QStringLiteral("title"), v.title);
    MeetingJson::put(o, QStringLiteral("detectedSpeakers"), v.detectedSpeakers);
    if (v.source)
        o.insert(QStringLiteral("source"), meetingSourceRaw(*v.source));
}

} // namespace MeetingViewFields
