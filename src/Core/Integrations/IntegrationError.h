#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure an integration client reports in its own terms (an expired link,
// no link, a refused delivery). `description()` is the Russian text for the user.
class IntegrationError : public std::exception
{
public:
    virtual QString description() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// Turns any failure of an integration call into words.
namespace IntegrationErrorText {

// The Russian sentence a user is shown: a backend's message, the client's own
// text, or a fixed sentence for a missing or unreadable reply.
QString forUser(const std::exception_ptr &error);
// The same with the technical detail of an unreadable reply, for a log line.
QString forLog(const std::exception_ptr &error);

} // namespace IntegrationErrorText
