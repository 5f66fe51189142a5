#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>

// The backend could not be reached or did not finish its reply: no network,
// refused or dropped connection, time-out, cancellation. Kept apart from
// BackendError so callers can tell "the backend said no" from "no answer".
class TransportError : public std::exception
{
public:
    TransportError(QNetworkReply::NetworkError error, QString description);

    QNetworkReply::NetworkError error;
    QString description;

    bool isTimeout() const;
    bool isCancelled() const;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};
