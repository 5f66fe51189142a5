#pragma once

#include <QString>

// Meeting ids become file names ("<id>.json", "<id>.m4a") and URL path
// segments. Whatever their source (the backend, a record file, a caller), they
// are used only after this check: one segment of letters, digits, "-", "_",
// ".", not "." or "..", at most maxLength characters.
namespace MeetingId {

inline constexpr int maxLength = 128;

bool isValid(const QString &id);

// "local-" and a fresh UUID: the id of a recording the backend has not opened yet.
QString makeLocal();

} // namespace MeetingId
