/*
 * Checks meeting ids for length and single-segment shape, and makes ids for recordings the backend
 * has not opened yet.
 */
#include "Features/Meetings/Model/MeetingId.h"

#include "Storage/Settings/AppPaths.h"

#include <QUuid>

namespace MeetingId {

bool isValid(const QString &id) { return id.size() <= maxLength && AppPaths::isSafeSegment(id); }

QString makeLocal() { return QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace MeetingId
