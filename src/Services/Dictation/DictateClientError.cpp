/*
 * Keeps a UTF-8 copy of the message so what() returns a lasting pointer.
 */
#include "Services/Dictation/DictateClientError.h"

DictateClientError::DictateClientError(QString message)
    : message(std::move(message))
    , m_utf8(this->message.toUtf8())
{
}

const char *DictateClientError::what() const noexcept { return m_utf8.constData(); }
