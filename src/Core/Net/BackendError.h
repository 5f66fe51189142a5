#pragma once

#include "Core/Net/AnyCodable.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <exception>
#include <optional>

// What every backend call throws for a failure the backend or the session
// reports. `message` is the Russian text meant for the user; `code` is a
// stable lower-case snake-case name callers can test; `status` is the HTTP
// status, 0 when there was no HTTP reply or no request at all.
class BackendError : public std::exception
{
public:
    BackendError(
        int status, QString code, QString message, std::optional<QMap<QString, AnyCodable>> details = std::nullopt);

    int status;
    QString code;
    QString message;
    std::optional<QMap<QString, AnyCodable>> details;

    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};
