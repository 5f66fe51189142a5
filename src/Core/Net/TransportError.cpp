#include "Core/Net/TransportError.h"

TransportError::TransportError(QNetworkReply::NetworkError error, QString description)
    : error(error)
    , description(std::move(description))
{
}

bool TransportError::isTimeout() const { return error == QNetworkReply::TimeoutError; }

bool TransportError::isCancelled() const { return error == QNetworkReply::OperationCanceledError; }

const char *TransportError::what() const noexcept
{
    m_what = description.toUtf8();
    return m_what.constData();
}
