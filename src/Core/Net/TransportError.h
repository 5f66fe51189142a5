#pragma once

#include <QAbstractSocket>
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
    QString description; // Qt's own (English) text, for logs only

    bool isTimeout() const;
    bool isCancelled() const;
    // What the user is shown; never Qt's English text.
    QString userMessage() const;
    const char *what() const noexcept override;

    // The one table from a transport failure to a short Russian sentence.
    static QString userMessage(QNetworkReply::NetworkError error);
    // A socket's failure (the dictation stream) in the same terms.
    static QNetworkReply::NetworkError fromSocketError(QAbstractSocket::SocketError error);

private:
    mutable QByteArray m_what;
};
