#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// The signed-in account as the backend describes it.
struct BackendUser
{
    QString id;
    QString email;
    std::optional<QDateTime> emailVerifiedAt;
    bool isAdmin = false;
    QDateTime createdAt;

    static BackendUser fromJson(const QJsonObject &o); // throws DecodingError
    QJsonObject toJson() const;
    bool operator==(const BackendUser &) const = default;
};
