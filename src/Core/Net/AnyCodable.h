#pragma once

#include <QJsonValue>
#include <QString>

#include <variant>

// One JSON scalar of a type not known in advance, as the backend sends in the
// "details" of its error bodies. Objects, arrays and null all become the
// null marker (std::monostate).
struct AnyCodable
{
    std::variant<std::monostate, bool, qint64, double, QString> value;

    // Tries a boolean, an integer, a floating-point number and a string, in
    // that order; a number with an exact integer value counts as an integer.
    static AnyCodable fromJson(const QJsonValue &v);
    QJsonValue toJson() const;

    bool operator==(const AnyCodable &) const = default;
};
