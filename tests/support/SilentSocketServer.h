#pragma once

#include <QFile>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A Unix socket that takes connections and never answers, like a hung sound
// server. The kernel completes connections on its own up to the backlog, so
// nothing has to run for a client's connect() to succeed.
class SilentSocketServer
{
public:
    explicit SilentSocketServer(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        qstrncpy(addr.sun_path, p.constData(), sizeof(addr.sun_path));
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0
            && ::listen(m_fd, 64) == 0;
    }
    ~SilentSocketServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentSocketServer(const SilentSocketServer &) = delete;
    SilentSocketServer &operator=(const SilentSocketServer &) = delete;

    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};
