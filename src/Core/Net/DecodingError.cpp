/*
 * Exception carrying a decoding message; what() returns it as UTF-8, rebuilt on each call.
 */
#include "Core/Net/DecodingError.h"

DecodingError::DecodingError(QString description)
    : description(std::move(description))
{
}

const char *DecodingError::what() const noexcept
{
    m_what = description.toUtf8();
    return m_what.constData();
}
