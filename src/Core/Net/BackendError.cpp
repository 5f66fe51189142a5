#include "Core/Net/BackendError.h"

BackendError::BackendError(int status, QString code, QString message, std::optional<QMap<QString, AnyCodable>> details)
    : status(status)
    , code(std::move(code))
    , message(std::move(message))
    , details(std::move(details))
{
}

bool BackendError::isTransient() const
{
    if (status == 0)
        return code == QLatin1String("transport_error");
    return status == 408 || status == 429 || status >= 500;
}

const char *BackendError::what() const noexcept
{
    // Built on each call: the fields are public and may change after construction.
    m_what = message.toUtf8();
    return m_what.constData();
}
