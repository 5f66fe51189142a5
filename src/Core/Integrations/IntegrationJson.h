#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// JSON helpers shared by the integration clients. Readers are strict like
// BackendJson: a missing or mistyped required value throws DecodingError.
namespace IntegrationJson {

// A reply read as a plain object, for clients that pick the fields themselves.
struct Reply
{
    QJsonObject object;
    static Reply fromJson(const QJsonObject &o) { return { o }; }
};

QJsonArray requireArray(const QJsonObject &o, const QString &key);
// Absent or null gives an empty array; another type throws.
std::optional<QJsonArray> optionalArray(const QJsonObject &o, const QString &key);
// Each element of the array as an object; anything else throws.
QList<QJsonObject> objectsOf(const QJsonArray &array, const QString &key);
QStringList stringsOf(const QJsonArray &array, const QString &key);

// Puts the value under `key` only when present; an absent value is left out, never null.
void put(QJsonObject &o, const QString &key, const std::optional<QString> &value);

QByteArray compact(const QJsonObject &o);

} // namespace IntegrationJson
