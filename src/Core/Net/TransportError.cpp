/*
 * Describes a network failure below HTTP: the Qt error code plus a technical description, and a
 * short Russian text for the user chosen by the code. fromSocketError first maps socket errors
 * onto QNetworkReply codes, so both sources share one set of user texts.
 */
#include "Core/Net/TransportError.h"

TransportError::TransportError(QNetworkReply::NetworkError error, QString description)
    : error(error)
    , description(std::move(description))
{
}

// Timeout and cancellation are told apart by the code alone, whatever the description says.
bool TransportError::isTimeout() const { return error == QNetworkReply::TimeoutError; }

bool TransportError::isCancelled() const { return error == QNetworkReply::OperationCanceledError; }

QString TransportError::userMessage() const { return userMessage(error); }

// The description is re-encoded on each call and kept in the object, so the pointer stays valid
// until the next call or destruction.
const char *TransportError::what() const noexcept
{
    m_what = description.toUtf8();
    return m_what.constData();
}

// Several codes share one text: every proxy failure except authentication gives the same proxy
// text. Codes not listed, including UnknownNetworkError, fall to the generic default.
QString TransportError::userMessage(QNetworkReply::NetworkError error)
{
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::ConnectionRefusedError:
        return QStringLiteral("Сервер не принимает соединение");
    case E::RemoteHostClosedError:
        return QStringLiteral("Сервер прервал соединение");
    case E::HostNotFoundError:
        return QStringLiteral("Сервер не найден — проверьте интернет");
    case E::TimeoutError:
        return QStringLiteral("Сервер не ответил вовремя");
    case E::OperationCanceledError:
        return QStringLiteral("Запрос отменён");
    case E::SslHandshakeFailedError:
        return QStringLiteral("Не удалось установить защищённое соединение");
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
        return QStringLiteral("Нет подключения к сети");
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
        return QStringLiteral("Сервер перенаправил запрос неверно");
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
        return QStringLiteral("Прокси-сервер недоступен");
    case E::ProxyAuthenticationRequiredError:
        return QStringLiteral("Прокси-сервер требует входа");
    case E::ServiceUnavailableError:
        return QStringLiteral("Сервер временно недоступен");
    case E::ProtocolUnknownError:
    case E::ProtocolInvalidOperationError:
    case E::ProtocolFailure:
        return QStringLiteral("Сбой связи с сервером");
    default:
        return QStringLiteral("Сбой сети");
    }
}

QNetworkReply::NetworkError TransportError::fromSocketError(QAbstractSocket::SocketError error)
{
    using S = QAbstractSocket::SocketError;
    using E = QNetworkReply::NetworkError;
    // SSL internal and user-data errors count as handshake failures, and a proxy protocol error
    // counts as a closed proxy connection, so they get those texts.
    switch (error) {
    case S::ConnectionRefusedError:
        return E::ConnectionRefusedError;
    case S::RemoteHostClosedError:
        return E::RemoteHostClosedError;
    case S::HostNotFoundError:
        return E::HostNotFoundError;
    case S::SocketTimeoutError:
        return E::TimeoutError;
    case S::SslHandshakeFailedError:
    case S::SslInternalError:
    case S::SslInvalidUserDataError:
        return E::SslHandshakeFailedError;
    case S::NetworkError:
    case S::TemporaryError:
        return E::TemporaryNetworkFailureError;
    case S::ProxyConnectionRefusedError:
        return E::ProxyConnectionRefusedError;
    case S::ProxyConnectionClosedError:
        return E::ProxyConnectionClosedError;
    case S::ProxyConnectionTimeoutError:
        return E::ProxyTimeoutError;
    case S::ProxyNotFoundError:
        return E::ProxyNotFoundError;
    case S::ProxyAuthenticationRequiredError:
        return E::ProxyAuthenticationRequiredError;
    case S::ProxyProtocolError:
        return E::ProxyConnectionClosedError;
    // Unlisted socket errors become UnknownNetworkError, which userMessage answers with its
    // generic default text.
    default:
        return E::UnknownNetworkError;
    }
}
