/*
 * Keeps the message plus a UTF-8 copy, so what() returns a pointer that stays valid as long as the
 * error.
 */
#include "Features/Meetings/Chat/MeetingChatError.h"

MeetingChatError::MeetingChatError(QString message)
    : message(std::move(message))
    , m_utf8(this->message.toUtf8())
{
}

const char *MeetingChatError::what() const noexcept { return m_utf8.constData(); }
