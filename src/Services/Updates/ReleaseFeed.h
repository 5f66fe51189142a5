#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <optional>
#include <vector>

// One published release as the backend's release list ("/v1/releases") gives it.
struct ReleaseFeedItem
{
    QString version; // what users see, "1.4.2"
    qint64 buildNumber = 0;
    QString channel;
    QString changelogMd; // one entry per line
    std::optional<QString> publishedAt; // ISO 8601 text
    QString dmgUrl; // where the release is downloaded
    qint64 dmgSizeBytes = 0;

    bool operator==(const ReleaseFeedItem &) const = default;
};

// The release list: decoding, and what the updates page and the update check
// derive from it. Pure functions.
namespace ReleaseFeed {

// The list's address under the backend base, or none when no URL forms.
std::optional<QUrl> url(const QUrl &base);

// The releases of a reply, in its order. A reply that is not the expected
// object, or any release missing a required field or holding one of another
// type, fails as a whole: none, with a Russian description in `error`.
std::optional<std::vector<ReleaseFeedItem>> decode(const QByteArray &body, QString *error);

// The changelog's entries: one per non-blank line, trimmed, a leading "- " or
// "* " removed; nothing else is read as Markdown.
QStringList bulletLines(const QString &changelogMd);

// "14 дек. 2026" in `zone`, or none when the text is absent or not a date
// with a time (with or without fractional seconds).
std::optional<QString> formattedDate(const std::optional<QString> &publishedAt, const QTimeZone &zone);

// "150.0 МБ": mebibytes with one decimal and a point whatever the locale.
QString sizeText(qint64 bytes);

// Dotted numeric versions ("1.10.0" > "1.9"; missing parts count as 0):
// -1, 0 or 1, or none when either is not such a version.
std::optional<int> compareVersions(const QString &a, const QString &b);

// Whether a release may be offered for download: an https address with a host
// and no user name or password in it.
bool isSafeDownload(const QString &address);

// The newest "stable" release newer than `current` that can be downloaded
// safely; releases whose version does not compare are passed over.
std::optional<ReleaseFeedItem> newestUpdate(const std::vector<ReleaseFeedItem> &releases, const QString &current);

} // namespace ReleaseFeed
