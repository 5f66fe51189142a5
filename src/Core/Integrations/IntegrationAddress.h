#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Checks on what the backend hands the program to open or to put into a
// request, so that no reply can retarget an authenticated request or make the
// desktop launch a local handler.
namespace IntegrationAddress {

// Whether a page may be handed to the browser: https with a host, or http to
// a loopback host while the backend itself is on loopback (a development
// backend). No other scheme, no user name or password in it.
bool isSafeToOpen(const QUrl &url, const QUrl &backendBase);

// `id` as one path segment, or nullopt when it cannot be one: empty, ".",
// "..", or holding "/" or "?" (the backend session takes a path as text, so
// these cannot be escaped there). Other characters are escaped by the session.
std::optional<QString> pathSegment(const QString &id);

// `value` percent-encoded as one query component: only letters, digits and
// "-._~" stay as they are, so "&", "=", "+", "#" and "/" cannot add or end a
// parameter.
QString queryComponent(const QString &value);

} // namespace IntegrationAddress
