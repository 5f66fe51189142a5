#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"

#include <QDateTime>
#include <QString>

// One meeting as a Markdown document: title, a line of facts, the protocol
// (summary, key points, tasks), the timed dialogue and a closing line. The
// record's texts go in exactly as stored, nothing escaped; lines are joined
// with LF and no LF follows the last. Pure; any thread.
namespace MeetingShareBuilder {

QString markdown(const MeetingRecord &record);
// "12 марта 2025, 14:05" in the local time zone.
QString fullDate(const QDateTime &date);

} // namespace MeetingShareBuilder
