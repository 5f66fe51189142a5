/*
 * Converts meeting statuses to and from the backend's raw strings through one lookup table, and
 * tells which statuses the backend is still working on.
 */
#include "Features/Meetings/Model/MeetingStatus.h"

#include "Core/Net/DecodingError.h"

#include <array>
#include <utility>

namespace {
// Each enum case has one row; a new case needs a row here and a larger array size, or it encodes
// as empty and never decodes.
const std::array<std::pair<MeetingStatus, const char *>, 7> kRaw { {
    { MeetingStatus::UPLOADING, "UPLOADING" },
    { MeetingStatus::QUEUED, "QUEUED" },
    { MeetingStatus::TRANSCRIBING, "TRANSCRIBING" },
    { MeetingStatus::SUMMARIZING, "SUMMARIZING" },
    { MeetingStatus::DONE, "DONE" },
    { MeetingStatus::FAILED, "FAILED" },
    { MeetingStatus::EXPIRED, "EXPIRED" },
} };
} // namespace

QString meetingStatusRaw(MeetingStatus status)
{
    for (const auto &[value, raw] : kRaw) {
        if (value == status)
            return QString::fromLatin1(raw);
    }
    return {};
}

MeetingStatus meetingStatusFromRaw(const QString &raw)
{
    for (const auto &[value, text] : kRaw) {
        // Exact match, so "done" or an empty string throws.
        if (raw == QLatin1String(text))
            return value;
    }
    throw DecodingError(QStringLiteral("Cannot initialize MeetingStatus from invalid String value ") + raw);
}

bool isInFlight(MeetingStatus status)
{
    // DONE, FAILED and EXPIRED are the only statuses that count as not in flight.
    return status == MeetingStatus::UPLOADING || status == MeetingStatus::QUEUED
        || status == MeetingStatus::TRANSCRIBING || status == MeetingStatus::SUMMARIZING;
}
