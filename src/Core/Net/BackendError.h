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

    // A reply that says "not now" rather than "no": no HTTP reply at all
    // ("transport_error"), 408, 429 or a server failure (5xx). Worth another
    // try later; every other failure is the backend's answer.
    bool isTransient() const;

    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};
