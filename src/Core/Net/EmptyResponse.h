#pragma once

#include <QJsonObject>

// The result type of calls whose reply body is not used: nothing is read.
struct EmptyResponse
{
    static EmptyResponse fromJson(const QJsonObject &) { return {}; }
    QJsonObject toJson() const { return {}; }
    bool operator==(const EmptyResponse &) const = default;
};
