/*
 * Carries a store failure's description and hands it out as UTF-8 through std::exception::what().
 */
#include "Features/Meetings/Sync/MeetingStoreError.h"

MeetingStoreError::MeetingStoreError(QString description)
    : description(std::move(description))
{
}

const char *MeetingStoreError::what() const noexcept
{
    m_what = description.toUtf8();
    return m_what.constData();
}
