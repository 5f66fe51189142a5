/*
 * Converts dictation history entries to and from JSON objects. Dates are stored as seconds from a
 * fixed 2001 reference, and both date helpers share kReferenceMs. Decoding checks the type of
 * every required key and the exact id form before it builds the item. The two optional application
 * fields go through optionalString, which reports a wrong type through a shared flag, so one bad
 * field rejects the whole entry.
 */
#include "Storage/History/HistoryItem.h"

#include <QJsonValue>

#include <cmath>

namespace {
// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr qint64 kReferenceMs = 978307200000LL;

// Absent and null both give nullopt. A present value of any type other than string clears *ok, and
// the caller then discards the whole item.
std::optional<QString> optionalString(const QJsonObject &object, const QString &key, bool *ok)
{
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        *ok = false;
    return v.toString();
}
} // namespace

// Example: one day after the reference gives 86400.0, and instants before it give negative values.
double secondsSince2001(const QDateTime &date) { return double(date.toMSecsSinceEpoch() - kReferenceMs) / 1000.0; }

QDateTime dateFromSecondsSince2001(double seconds)
{
    // Rounds to the nearest millisecond, so 86400.5 becomes 86400500 ms after the reference. The
    // result is always in UTC.
    return QDateTime::fromMSecsSinceEpoch(kReferenceMs + std::llround(seconds * 1000.0), Qt::UTC);
}

QJsonObject toJson(const HistoryItem &item)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces).toUpper());
    o.insert(QStringLiteral("date"), secondsSince2001(item.date));
    o.insert(QStringLiteral("durationSec"), item.durationSec);
    o.insert(QStringLiteral("rawText"), item.rawText);
    o.insert(QStringLiteral("cleanedText"), item.cleanedText);
    if (item.appName)
        o.insert(QStringLiteral("appName"), *item.appName);
    if (item.appBundleId)
        o.insert(QStringLiteral("appBundleId"), *item.appBundleId);
    return o;
}

std::optional<HistoryItem> historyItemFromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    const QJsonValue duration = object.value(QStringLiteral("durationSec"));
    const QJsonValue raw = object.value(QStringLiteral("rawText"));
    const QJsonValue cleaned = object.value(QStringLiteral("cleanedText"));
    // JSON has one number type, so any number passes isDouble, while a string such as "12" for the
    // date fails.
    if (!id.isString() || !date.isDouble() || !duration.isDouble() || !raw.isString() || !cleaned.isString())
        return std::nullopt;

    // Only the plain 36-character form, as written; QUuid alone would also take braces.
    const QString idText = id.toString();
    const QUuid uuid = QUuid::fromString(idText);
    // A length of 36 rules out braced forms. Lower-case hex still passes, since only the length
    // and the parse are checked.
    if (idText.size() != 36 || (uuid.isNull() && idText != QLatin1String("00000000-0000-0000-0000-000000000000")))
        return std::nullopt;
    // A non-finite date is rejected here, before it reaches the millisecond rounding in
    // dateFromSecondsSince2001.
    if (!std::isfinite(date.toDouble()))
        return std::nullopt;

    // One flag collects the checks of both optional fields, so a non-string value in either one
    // fails the entry.
    bool ok = true;
    HistoryItem item;
    item.id = uuid;
    item.date = dateFromSecondsSince2001(date.toDouble());
    item.durationSec = duration.toDouble();
    item.rawText = raw.toString();
    item.cleanedText = cleaned.toString();
    item.appName = optionalString(object, QStringLiteral("appName"), &ok);
    item.appBundleId = optionalString(object, QStringLiteral("appBundleId"), &ok);
    if (!ok)
        return std::nullopt;
    return item;
}
