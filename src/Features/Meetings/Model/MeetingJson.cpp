/*
 * Implements the strict readers and absent-skipping writers used by the meeting types. Each reader
 * first asks present(), which turns a missing key or a JSON null into nullopt. The optional
 * readers return that nullopt, the required ones throw DecodingError for it, and both throw
 * through mismatch() when the value has the wrong type. Integers go through asInt, which accepts
 * only whole numbers. Record-file dates go through fileDate, which checks the exact text shape
 * before decoding. The put writers insert a key only when the value is present.
 */
#include "Features/Meetings/Model/MeetingJson.h"

#include <QRegularExpression>

#include <cmath>

namespace MeetingJson {

namespace {

    // Never returns: every type fault ends here with a message naming the key and the expected
    // kind, so callers need no return after calling it.
    [[noreturn]] void mismatch(const QString &key, const char *expected)
    {
        throw DecodingError(
            QStringLiteral("Type mismatch for key \"%1\": expected %2").arg(key, QLatin1String(expected)));
    }

    // A missing key or null reads as absent.
    std::optional<QJsonValue> present(const QJsonObject &o, const QString &key)
    {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        return v;
    }

    QJsonValue required(const QJsonObject &o, const QString &key)
    {
        const std::optional<QJsonValue> v = present(o, key);
        if (!v)
            throw DecodingError(QStringLiteral("Missing key \"%1\"").arg(key));
        return *v;
    }

    // A non-number, such as the string "3", gives nullopt. A value whose variant is already a
    // 64-bit integer is taken directly. Otherwise the double must be finite and whole: 3.0 gives
    // 3, while 3.5 and infinity give nullopt. Magnitudes of 9e18 and above are refused, which
    // keeps the cast below the qint64 limit of about 9.22e18.
    std::optional<qint64> asInt(const QJsonValue &v)
    {
        if (!v.isDouble())
            return std::nullopt;
        const QVariant n = v.toVariant();
        if (n.typeId() == QMetaType::LongLong)
            return n.toLongLong();
        const double d = v.toDouble();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18)
            return qint64(d);
        return std::nullopt;
    }

    // Only the exact shape YYYY-MM-DDTHH:MM:SSZ reaches BackendJson::decodeDate. A value with a
    // fractional second, an offset such as +01:00, or a bare day throws here, and a non-string
    // throws a type mismatch.
    QDateTime fileDate(const QJsonValue &v, const QString &key)
    {
        if (!v.isString())
            mismatch(key, "date string");
        const QString text = v.toString();
        static const QRegularExpression shape(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$)"));
        if (!shape.match(text).hasMatch())
            throw DecodingError(QStringLiteral("Cannot parse date: ") + text);
        return BackendJson::decodeDate(v);
    }

} // namespace

std::optional<qint64> optionalInt(const QJsonObject &o, const QString &key)
{
    const std::optional<QJsonValue> v = present(o, key);
    if (!v)
        return std::nullopt;
    const std::optional<qint64> n = asInt(*v);
    if (!n)
        mismatch(key, "integer");
    return n;
}

std::optional<double> optionalDouble(const QJsonObject &o, const QString &key)
{
    const std::optional<QJsonValue> v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isDouble())
        mismatch(key, "number");
    return v->toDouble();
}

std::optional<QJsonObject> optionalObject(const QJsonObject &o, const QString &key)
{
    const std::optional<QJsonValue> v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isObject())
        mismatch(key, "object");
    return v->toObject();
}

QJsonArray requireArray(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = required(o, key);
    if (!v.isArray())
        mismatch(key, "array");
    return v.toArray();
}

std::optional<QJsonArray> optionalArray(const QJsonObject &o, const QString &key)
{
    const std::optional<QJsonValue> v = present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->isArray())
        mismatch(key, "array");
    return v->toArray();
}

// A single non-string element anywhere, such as a number, fails the whole list. An empty array
// gives an empty list.
static QList<QString> stringsOf(const QJsonArray &array, const QString &key)
{
    QList<QString> out;
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (!v.isString())
            mismatch(key, "strings");
        out.append(v.toString());
    }
    return out;
}

QList<QString> requireStringList(const QJsonObject &o, const QString &key)
{
    return stringsOf(requireArray(o, key), key);
}

std::optional<QList<QString>> optionalStringList(const QJsonObject &o, const QString &key)
{
    const std::optional<QJsonArray> array = optionalArray(o, key);
    if (!array)
        return std::nullopt;
    return stringsOf(*array, key);
}

std::optional<QList<int>> optionalIntList(const QJsonObject &o, const QString &key)
{
    const std::optional<QJsonArray> array = optionalArray(o, key);
    if (!array)
        return std::nullopt;
    QList<int> out;
    for (const QJsonValue &v : *array) {
        const std::optional<qint64> n = asInt(v);
        // The number must also fit in int: 3000000000 passes asInt but is refused here, and 1.5 is
        // refused by asInt itself.
        if (!n || *n < INT_MIN || *n > INT_MAX)
            mismatch(key, "integers");
        out.append(int(*n));
    }
    return out;
}

QMap<QString, QString> requireStringMap(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = required(o, key);
    if (!v.isObject())
        mismatch(key, "object");
    QMap<QString, QString> out;
    const QJsonObject map = v.toObject();
    // Every value must be a string, or the whole map fails. An empty object is accepted and gives
    // an empty map.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!it.value().isString())
            mismatch(key, "string values");
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

QDateTime requireFileDate(const QJsonObject &o, const QString &key) { return fileDate(required(o, key), key); }

std::optional<QDateTime> optionalFileDate(const QJsonObject &o, const QString &key)
{
    const std::optional<QJsonValue> v = present(o, key);
    if (!v)
        return std::nullopt;
    return fileDate(*v, key);
}

QJsonArray toArray(const QList<QString> &list)
{
    QJsonArray out;
    for (const QString &s : list)
        out.append(s);
    return out;
}

void put(QJsonObject &o, const QString &key, const std::optional<QString> &v)
{
    // An absent value writes nothing rather than null; a null would read back as absent anyway.
    if (v)
        o.insert(key, *v);
}

void put(QJsonObject &o, const QString &key, const std::optional<qint64> &v)
{
    if (v)
        o.insert(key, *v);
}

void put(QJsonObject &o, const QString &key, const std::optional<double> &v)
{
    if (v)
        o.insert(key, *v);
}

void put(QJsonObject &o, const QString &key, const std::optional<bool> &v)
{
    if (v)
        o.insert(key, *v);
}

void putDate(QJsonObject &o, const QString &key, const std::optional<QDateTime> &v)
{
    if (v)
        o.insert(key, BackendJson::encodeDate(*v));
}

} // namespace MeetingJson
