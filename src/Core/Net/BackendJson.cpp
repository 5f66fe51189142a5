/*
 * Provides strict decoders over QJsonObject. Each required reader looks up the key through
 * require, checks the JSON type and throws DecodingError naming the key, the expected type and the
 * type found. Dates are matched against a fixed pattern, then built and converted to UTC. Optional
 * readers treat absent and null alike.
 */
#include "Core/Net/BackendJson.h"

#include "Core/Net/DecodingError.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>

namespace BackendJson {

namespace {

    QString typeName(const QJsonValue &v)
    {
        switch (v.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("bool");
        case QJsonValue::Double:
            return QStringLiteral("number");
        case QJsonValue::String:
            return QStringLiteral("string");
        case QJsonValue::Array:
            return QStringLiteral("array");
        case QJsonValue::Object:
            return QStringLiteral("object");
        case QJsonValue::Undefined:
            break;
        }
        return QStringLiteral("undefined");
    }

    // Message example: Type mismatch for key "ts": expected string, found number.
    [[noreturn]] void typeMismatch(const QString &key, const char *expected, const QJsonValue &v)
    {
        throw DecodingError(QStringLiteral("Type mismatch for key \"%1\": expected %2, found %3")
                                .arg(key, QLatin1String(expected), typeName(v)));
    }

    QJsonValue require(const QJsonObject &o, const QString &key)
    {
        const auto it = o.constFind(key);
        if (it == o.constEnd())
            throw DecodingError(QStringLiteral("Missing key \"%1\"").arg(key));
        // A present null is returned as is, so the caller's type check reports "found null" rather
        // than a missing key.
        return *it;
    }

} // namespace

QDateTime decodeDate(const QJsonValue &v)
{
    if (!v.isString())
        throw DecodingError(QStringLiteral("Type mismatch: expected a date string, found %1").arg(typeName(v)));
    const QString text = v.toString();
    // QDateTime::fromString(Qt::ISODate) accepts forms the backend contract does
    // not (a blank for "T", no zone, a bare date), so the shape is checked first.
    static const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:(Z)|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch m = shape.match(text);
    const auto fail = [&]() -> DecodingError { return DecodingError(QStringLiteral("Cannot parse date: ") + text); };
    if (!m.hasMatch())
        throw fail();
    // Groups 1-3 hold the date, 4-6 the time, 7 the fraction, 8 the Z, and 9-11 the sign, hours
    // and minutes of the offset.
    const auto num = [&](int group) { return m.captured(group).toInt(); };
    const QDate date(num(1), num(2), num(3));
    const QString fraction = m.captured(7);
    // The fraction is padded and cut to three digits: ".5" gives 500 ms and ".123456" gives 123,
    // so digits past milliseconds are dropped.
    const int ms = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(num(4), num(5), num(6), ms);
    // QDate and QTime reject values the pattern lets through, such as month 13, February 30 or
    // hour 24.
    if (!date.isValid() || !time.isValid())
        throw fail();
    int offsetSeconds = 0;
    // The pattern guarantees either a Z or a signed offset, so an empty Z group means the offset
    // groups are filled.
    if (m.captured(8).isEmpty()) {
        const int hours = num(10), minutes = num(11);
        if (hours > 23 || minutes > 59)
            throw fail();
        offsetSeconds = (hours * 3600 + minutes * 60) * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    QDateTime result(date, time, Qt::UTC);
    // Subtracting the offset gives UTC: 10:00:00+03:00 becomes 07:00:00Z, and 10:00:00-05:30
    // becomes 15:30:00Z.
    result = result.addSecs(-offsetSeconds);
    if (!result.isValid())
        throw fail();
    return result;
}

QDateTime requireDate(const QJsonObject &o, const QString &key) { return decodeDate(require(o, key)); }

std::optional<QDateTime> decodeOptionalDate(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return decodeDate(v);
}

// Milliseconds are dropped, so encoding a decoded date does not always reproduce the input.
QString encodeDate(const QDateTime &d) { return d.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")); }

QString requireString(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = require(o, key);
    if (!v.isString())
        typeMismatch(key, "string", v);
    return v.toString();
}

bool requireBool(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = require(o, key);
    if (!v.isBool())
        typeMismatch(key, "bool", v);
    return v.toBool();
}

double requireDouble(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = require(o, key);
    if (!v.isDouble())
        typeMismatch(key, "number", v);
    return v.toDouble();
}

qint64 requireInt(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = require(o, key);
    if (!v.isDouble())
        typeMismatch(key, "integer", v);
    // Same rule as AnyCodable: an integral double within qint64's range is accepted, while 2.5 or
    // 1e19 reports a type mismatch for integer.
    const QVariant n = v.toVariant();
    if (n.typeId() == QMetaType::LongLong)
        return n.toLongLong();
    const double d = v.toDouble();
    if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        return qint64(d);
    typeMismatch(key, "integer", v);
}

QJsonObject requireObject(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = require(o, key);
    if (!v.isObject())
        typeMismatch(key, "object", v);
    return v.toObject();
}

std::optional<QString> optionalString(const QJsonObject &o, const QString &key)
{
    // QJsonObject::value gives Undefined for a missing key, so both an absent key and an explicit
    // null give nullopt.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        typeMismatch(key, "string", v);
    return v.toString();
}

std::optional<bool> optionalBool(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool())
        typeMismatch(key, "bool", v);
    return v.toBool();
}

// An empty or malformed body fails the parse; a valid array body fails the object check.
QJsonObject parseObject(const QByteArray &body)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("The data is not valid JSON: ") + error.errorString());
    if (!doc.isObject())
        throw DecodingError(QStringLiteral("Type mismatch: expected a JSON object"));
    return doc.object();
}

} // namespace BackendJson
