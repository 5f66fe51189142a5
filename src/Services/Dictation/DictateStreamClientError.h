#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failure of the streaming dictation client; `message` is for the user.
class DictateStreamClientError : public std::exception
{
public:
    DictateStreamClientError(QString code, QString message);

    QString code;
    QString message;
    const char *what() const noexcept override;

private:
    QByteArray m_utf8;
};
