#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A success body (or a stored JSON value) that does not have the expected shape.
class DecodingError : public std::exception
{
public:
    explicit DecodingError(QString description);

    QString description;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};
