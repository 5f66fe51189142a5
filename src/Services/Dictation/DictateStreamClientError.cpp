/*
 * Holds a code and a user message; what() returns the message as UTF-8 kept alive by the object.
 */
#include "Services/Dictation/DictateStreamClientError.h"

DictateStreamClientError::DictateStreamClientError(QString code, QString message)
    : code(std::move(code))
    , message(std::move(message))
    , m_utf8(this->message.toUtf8())
{
}

const char *DictateStreamClientError::what() const noexcept { return m_utf8.constData(); }
