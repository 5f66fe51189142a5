/*
 * Decodes the backend's JSON release list into ReleaseFeedItem values. It also derives what the
 * updates page shows: changelog entries, a localized publish date, a size in mebibytes, and which
 * release, if any, is offered. decode checks every field through the read helpers and rejects the
 * whole reply at the first bad release. compareVersions rests on versionParts, and newestUpdate
 * combines it with isSafeDownload and the channel to pick the offer. No function keeps state
 * between calls.
 */
#include "Services/Updates/ReleaseFeed.h"

#include "Core/Session/AuthSession.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace ReleaseFeed {

namespace {

    // A field that is missing, null or of another type.
    QString badField(int index, const QString &key)
    {
        // The index is shown 1-based, so the first release is reported as 1.
        return QStringLiteral("у релиза %1 нет поля «%2» нужного типа").arg(index + 1).arg(key);
    }

    bool readString(const QJsonObject &o, const QString &key, QString *out)
    {
        const QJsonValue v = o.value(key);
        if (!v.isString())
            return false;
        *out = v.toString();
        return true;
    }

    // JSON numbers are doubles: an integer field must hold a whole number that a
    // 64-bit integer can carry exactly.
    bool readInt(const QJsonObject &o, const QString &key, qint64 *out)
    {
        const QJsonValue v = o.value(key);
        if (!v.isDouble())
            return false;
        const double d = v.toDouble();
        // 9007199254740992 is 2^53: beyond it doubles skip integers, so larger magnitudes are
        // refused. 12.0 passes as 12, 12.5 fails the trunc test, and NaN or infinity fail
        // isfinite.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
            return false;
        *out = qint64(d);
        return true;
    }

    std::optional<std::vector<qint64>> versionParts(const QString &version)
    {
        const QStringList parts = version.split(QLatin1Char('.'));
        // Splitting an empty string still yields one empty part, so emptiness is tested on its
        // own; more than eight parts is refused as not a version.
        if (version.isEmpty() || parts.size() > 8)
            return std::nullopt;
        std::vector<qint64> numbers;
        for (const QString &part : parts) {
            // At most nine ASCII digits per part keeps each value below 10^9, so toLongLong cannot
            // overflow; "1..2" fails on its empty middle part and "1.2b" on the letter.
            if (part.isEmpty() || part.size() > 9)
                return std::nullopt;
            for (const QChar c : part)
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return std::nullopt;
            numbers.push_back(part.toLongLong());
        }
        return numbers;
    }

} // namespace

std::optional<QUrl> url(const QUrl &base)
{
    return AuthSession::requestURL(base, QStringLiteral("/v1/releases?limit=20"));
}

std::optional<std::vector<ReleaseFeedItem>> decode(const QByteArray &body, QString *error)
{
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("ответ сервера не в формате JSON");
        return std::nullopt;
    }
    const QJsonValue list = doc.object().value(QStringLiteral("releases"));
    if (!list.isArray()) {
        *error = QStringLiteral("в ответе нет списка «releases»");
        return std::nullopt;
    }
    std::vector<ReleaseFeedItem> releases;
    const QJsonArray array = list.toArray();
    releases.reserve(size_t(array.size()));
    // The first bad release ends decoding, so one broken entry hides every other release in the
    // reply.
    for (int i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            *error = QStringLiteral("релиз %1 записан не объектом").arg(i + 1);
            return std::nullopt;
        }
        const QJsonObject o = array.at(i).toObject();
        ReleaseFeedItem item;
        const auto fail = [&](const char *key) {
            *error = badField(i, QLatin1String(key));
            return std::nullopt;
        };
        if (!readString(o, QStringLiteral("version"), &item.version))
            return fail("version");
        if (!readInt(o, QStringLiteral("buildNumber"), &item.buildNumber))
            return fail("buildNumber");
        if (!readString(o, QStringLiteral("channel"), &item.channel))
            return fail("channel");
        if (!readString(o, QStringLiteral("changelogMd"), &item.changelogMd))
            return fail("changelogMd");
        // publishedAt alone may be missing or null, which leaves the item's value none; a number
        // or an object there still fails.
        const QJsonValue published = o.value(QStringLiteral("publishedAt"));
        if (published.isString())
            item.publishedAt = published.toString();
        else if (!published.isNull() && !published.isUndefined())
            return fail("publishedAt");
        if (!readString(o, QStringLiteral("dmgUrl"), &item.dmgUrl))
            return fail("dmgUrl");
        if (!readInt(o, QStringLiteral("dmgSizeBytes"), &item.dmgSizeBytes))
            return fail("dmgSizeBytes");
        releases.push_back(std::move(item));
    }
    return releases;
}

QStringList bulletLines(const QString &changelogMd)
{
    QStringList lines;
    for (QString piece : changelogMd.split(QLatin1Char('\n'))) {
        // Only spaces and tabs are trimmed, from both ends, and then at most one marker is
        // removed: "  - Fix crash\t" becomes "Fix crash", and "- - x" becomes "- x".
        qsizetype start = 0, end = piece.size();
        const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (start < end && blank(piece.at(start)))
            ++start;
        while (end > start && blank(piece.at(end - 1)))
            --end;
        piece = piece.mid(start, end - start);
        if (piece.isEmpty())
            continue;
        if (piece.startsWith(QLatin1String("- ")) || piece.startsWith(QLatin1String("* ")))
            piece.remove(0, 2);
        lines << piece;
    }
    return lines;
}

std::optional<QString> formattedDate(const std::optional<QString> &publishedAt, const QTimeZone &zone)
{
    if (!publishedAt)
        return std::nullopt;
    // Internet date and time only: a full date, a time and a zone or offset.
    static const QRegularExpression internet(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[Tt]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([Zz]|[+-]\\d{2}:\\d{2})$"));
    const QString &text = *publishedAt;
    // The pattern insists on seconds and an explicit zone or offset, so a time without seconds or
    // without an offset gives none.
    if (!internet.match(text).hasMatch())
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        return std::nullopt;
    // The instant is converted to `zone` before the day is taken, so a late-evening UTC time can
    // show as the next day in a zone ahead of UTC.
    return QLocale(QLocale::Russian, QLocale::Russia).toString(when.toTimeZone(zone), QStringLiteral("d MMM yyyy"));
}

// 1048576 bytes make one mebibyte, so 157286400 bytes give "150.0 МБ". QString::number ignores the
// locale, which is why the decimal mark is always a point.
QString sizeText(qint64 bytes) { return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" МБ"); }

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    const auto x = versionParts(a), y = versionParts(b);
    if (!x || !y)
        return std::nullopt;
    // The shorter version is padded with zeros, so "1.0" equals "1". For "1.10.0" against "1.9",
    // index 1 compares 10 with 9 and returns 1.
    const size_t n = std::max(x->size(), y->size());
    for (size_t i = 0; i < n; ++i) {
        const qint64 p = i < x->size() ? (*x)[i] : 0, q = i < y->size() ? (*y)[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

bool isSafeDownload(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    // StrictMode rejects addresses that a tolerant parse would repair. An address holding a user
    // name or password fails even over https.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

std::optional<ReleaseFeedItem> newestUpdate(const std::vector<ReleaseFeedItem> &releases, const QString &current)
{
    std::optional<ReleaseFeedItem> best;
    for (const ReleaseFeedItem &item : releases) {
        if (item.channel != QLatin1String("stable") || !isSafeDownload(item.dmgUrl))
            continue;
        const auto newer = compareVersions(item.version, current);
        // A `current` that is not a dotted numeric version makes every comparison none, so nothing
        // is offered.
        if (!newer || *newer <= 0)
            continue;
        // Only a strictly newer version replaces the best, so among equal versions the first in
        // list order is kept.
        if (!best || compareVersions(item.version, best->version).value_or(0) > 0)
            best = item;
    }
    return best;
}

} // namespace ReleaseFeed
