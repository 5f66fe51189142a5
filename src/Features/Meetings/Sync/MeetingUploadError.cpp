/*
 * what() builds the text from the code number and the UTF-8 description into m_what, so its
 * pointer stays valid until the next call.
 */
#include "Features/Meetings/Sync/MeetingUploadError.h"

MeetingUploadError::MeetingUploadError(Code code, QString description)
    : code(code)
    , description(std::move(description))
{
}

const char *MeetingUploadError::what() const noexcept
{
    m_what = QByteArrayLiteral("MeetingUploadClient ") + QByteArray::number(int(code)) + ": " + description.toUtf8();
    return m_what.constData();
}
