/*
 * Converts between a JSON scalar and the variant, keeping integers apart from fractional numbers.
 */
#include "Core/Net/AnyCodable.h"

#include <QVariant>

#include <cmath>

AnyCodable AnyCodable::fromJson(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return { v.toBool() };
    case QJsonValue::Double: {
        const QVariant n = v.toVariant();
        // Qt keeps the integer form of a number parsed without a fraction. Otherwise an integral
        // double such as 3.0 still becomes qint64 3, while 2.5 or 1e19 stays a double.
        if (n.typeId() == QMetaType::LongLong)
            return { n.toLongLong() };
        const double d = v.toDouble();
        // 2^63 itself does not fit; the bounds are exact doubles.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return { qint64(d) };
        return { d };
    }
    case QJsonValue::String:
        return { v.toString() };
    default:
        return {};
    }
}

QJsonValue AnyCodable::toJson() const
{
    if (const auto *b = std::get_if<bool>(&value))
        return *b;
    if (const auto *i = std::get_if<qint64>(&value))
        return *i;
    if (const auto *d = std::get_if<double>(&value))
        return *d;
    if (const auto *s = std::get_if<QString>(&value))
        return *s;
    // The monostate null marker writes JSON null.
    return QJsonValue(QJsonValue::Null);
}
