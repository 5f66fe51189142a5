#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A meeting chat failure of the client's own; `message` is the Russian text
// the user is shown.
class MeetingChatError : public std::exception
{
public:
    explicit MeetingChatError(QString message);

    QString message;
    const char *what() const noexcept override;

private:
    QByteArray m_utf8;
};
