#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A file of the meeting store could not be written, moved or removed, or a
// meeting id was refused as a file name. `description` names the file and the
// reason, for the log.
class MeetingStoreError : public std::exception
{
public:
    explicit MeetingStoreError(QString description);

    QString description;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};
