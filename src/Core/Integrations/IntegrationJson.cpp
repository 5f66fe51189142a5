/*
 * Strict readers for arrays in backend replies and a writer for request bodies; each reader throws
 * DecodingError naming the key, with "Missing key" kept apart from "Type mismatch".
 */
#include "Core/Integrations/IntegrationJson.h"

#include "Core/Net/DecodingError.h"

#include <QJsonDocument>

namespace IntegrationJson {

QJsonArray requireArray(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    // value() gives Undefined only for an absent key, so a present null falls to the mismatch
    // branch below.
    if (v.isUndefined())
        throw DecodingError(QStringLiteral("Missing key: ") + key);
    if (!v.isArray())
        throw DecodingError(QStringLiteral("Type mismatch for key: ") + key);
    return v.toArray();
}

std::optional<QJsonArray> optionalArray(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    // Absent and null both give nullopt here, not an empty array; only another present type
    // throws.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isArray())
        throw DecodingError(QStringLiteral("Type mismatch for key: ") + key);
    return v.toArray();
}

QList<QJsonObject> objectsOf(const QJsonArray &array, const QString &key)
{
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        // The first non-object element stops the whole conversion; no partial list is returned.
        if (!v.isObject())
            throw DecodingError(QStringLiteral("Type mismatch in array: ") + key);
        out.append(v.toObject());
    }
    return out;
}

QStringList stringsOf(const QJsonArray &array, const QString &key)
{
    QStringList out;
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (!v.isString())
            throw DecodingError(QStringLiteral("Type mismatch in array: ") + key);
        out.append(v.toString());
    }
    return out;
}

void put(QJsonObject &o, const QString &key, const std::optional<QString> &value)
{
    if (value)
        o.insert(key, *value);
}

// Compact output has no whitespace, e.g. {"name":"A"}.
QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace IntegrationJson
