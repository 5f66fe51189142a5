#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Reading and writing the backend's JSON. Every reader is strict: a missing
// required key or a value of the wrong type throws DecodingError, so a record
// either decodes whole or not at all. Keys a record does not know are ignored.
namespace BackendJson {

// An internet date-time: "YYYY-MM-DDTHH:MM:SS", optional fractional seconds,
// then "Z" or "+hh:mm"/"-hh:mm". Anything else throws
// DecodingError("Cannot parse date: " + value); a non-string throws a type mismatch.
QDateTime decodeDate(const QJsonValue &v);
// The value under `key` as a date; a missing key throws.
QDateTime requireDate(const QJsonObject &o, const QString &key);
// Absent or null gives nullopt; anything else must be a valid date.
std::optional<QDateTime> decodeOptionalDate(const QJsonObject &o, const QString &key);
// UTC, whole seconds, "Z".
QString encodeDate(const QDateTime &d);

QString requireString(const QJsonObject &o, const QString &key);
bool requireBool(const QJsonObject &o, const QString &key);
double requireDouble(const QJsonObject &o, const QString &key);
// A number with an exact integer value.
qint64 requireInt(const QJsonObject &o, const QString &key);
QJsonObject requireObject(const QJsonObject &o, const QString &key);
// Absent or null gives nullopt; a value of another type throws.
std::optional<QString> optionalString(const QJsonObject &o, const QString &key);
std::optional<bool> optionalBool(const QJsonObject &o, const QString &key);

// The body parsed as one JSON object; anything else throws DecodingError.
QJsonObject parseObject(const QByteArray &body);

} // namespace BackendJson
