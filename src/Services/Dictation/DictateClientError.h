#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The upload client's own failure; `message` is what the user is shown.
class DictateClientError : public std::exception
{
public:
    explicit DictateClientError(QString message);

    QString message;
    const char *what() const noexcept override;

private:
    QByteArray m_utf8;
};
