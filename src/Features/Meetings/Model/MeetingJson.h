#pragma once

#include "Core/Net/BackendJson.h"
#include "Core/Net/DecodingError.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Strict readers and plain writers shared by the meeting value types, the
// meeting record and the backend's views of a meeting. Like BackendJson: a
// missing required key, a null in a required key or a wrong type throws
// DecodingError; a missing key or a null in an optional key reads as absent.
namespace MeetingJson {

std::optional<qint64> optionalInt(const QJsonObject &o, const QString &key);
std::optional<double> optionalDouble(const QJsonObject &o, const QString &key);
std::optional<QJsonObject> optionalObject(const QJsonObject &o, const QString &key);
QJsonArray requireArray(const QJsonObject &o, const QString &key);
std::optional<QJsonArray> optionalArray(const QJsonObject &o, const QString &key);

QList<QString> requireStringList(const QJsonObject &o, const QString &key);
std::optional<QList<QString>> optionalStringList(const QJsonObject &o, const QString &key);
std::optional<QList<int>> optionalIntList(const QJsonObject &o, const QString &key);
QMap<QString, QString> requireStringMap(const QJsonObject &o, const QString &key);

// The record file's date form: "YYYY-MM-DDTHH:MM:SSZ", whole seconds, UTC.
// Anything else (a fraction, an offset, a bare date) throws.
QDateTime requireFileDate(const QJsonObject &o, const QString &key);
std::optional<QDateTime> optionalFileDate(const QJsonObject &o, const QString &key);

// Each element of the array under `key` read with T::fromJson; a non-object
// element fails the whole list.
template <typename T> QList<T> objectList(const QJsonArray &array, const QString &key)
{
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            throw DecodingError(QStringLiteral("Type mismatch in \"%1\": expected objects").arg(key));
        out.append(T::fromJson(v.toObject()));
    }
    return out;
}

template <typename T> QList<T> requireObjectList(const QJsonObject &o, const QString &key)
{
    return objectList<T>(requireArray(o, key), key);
}

template <typename T> std::optional<QList<T>> optionalObjectList(const QJsonObject &o, const QString &key)
{
    const std::optional<QJsonArray> array = optionalArray(o, key);
    if (!array)
        return std::nullopt;
    return objectList<T>(*array, key);
}

template <typename T> std::optional<T> optionalValue(const QJsonObject &o, const QString &key)
{
    const std::optional<QJsonObject> object = optionalObject(o, key);
    if (!object)
        return std::nullopt;
    return T::fromJson(*object);
}

template <typename T> QJsonArray toArray(const QList<T> &list)
{
    QJsonArray out;
    for (const T &item : list)
        out.append(item.toJson());
    return out;
}

QJsonArray toArray(const QList<QString> &list);

// Writers that leave an absent value out, never writing null.
void put(QJsonObject &o, const QString &key, const std::optional<QString> &v);
void put(QJsonObject &o, const QString &key, const std::optional<qint64> &v);
void put(QJsonObject &o, const QString &key, const std::optional<double> &v);
void put(QJsonObject &o, const QString &key, const std::optional<bool> &v);
void putDate(QJsonObject &o, const QString &key, const std::optional<QDateTime> &v);

} // namespace MeetingJson
