#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Checks on what the backend hands the program to put into a request, so
// that no reply can retarget an authenticated request. (Pages to open are
// checked by BrowserOpener::isSafeWebPage.)
namespace IntegrationAddress {

// `id` as one path segment, or nullopt when it cannot be one: empty, ".",
// "..", or holding "/" or "?" (the backend session takes a path as text, so
// these cannot be escaped there). Other characters are escaped by the session.
std::optional<QString> pathSegment(const QString &id);

// `value` percent-encoded as one query component: only letters, digits and
// "-._~" stay as they are, so "&", "=", "+", "#" and "/" cannot add or end a
// parameter.
QString queryComponent(const QString &value);

} // namespace IntegrationAddress
