/*
 * Sends one HTTP/1.1 POST and reads its reply on a blocking socket. post() builds the request
 * head, opens a Connection (TLS for https, plain TCP otherwise), and writes the head and then the
 * body. It then parses the reply from one growing buffer: Connection::receive appends to it, while
 * lineEnd, parseHead, need and readChunkedBody advance an offset through it. The body's end is
 * found from the status (204, 304), chunked encoding, Content-Length, or the connection closing.
 * Every failure leaves as a TransportError, and the Connection's destructor aborts the socket on
 * both return and throw.
 */
#include "Features/Meetings/Sync/MeetingChunkPoster.h"

#include "Core/Net/TransportError.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpSocket>

#include <memory>

namespace MeetingChunkPoster {

namespace {

    // A block written at once, and how much may wait in the socket's own
    // buffer: large enough that each system call moves a lot, small enough
    // that the copy in that buffer stays a fraction of the chunk.
    constexpr qint64 kBlock = 1 << 20;
    // With an empty socket buffer, send writes one 1 MiB block, then another, because 1 MiB queued
    // is still under 2 MiB. It stops writing once 2 MiB wait in the socket.
    constexpr qint64 kQueued = 2 << 20;
    // Waits are cut into slices so that an abandoned upload stops soon.
    constexpr int kSliceMs = 200;
    // A reply larger than this is not a chunk's answer.
    constexpr qsizetype kMaxHead = 64 * 1024;
    // need() gives up once the whole buffer exceeds kMaxBody + kMaxHead, so a reply head and its
    // largest allowed body fit together.
    constexpr qsizetype kMaxBody = 4 * 1024 * 1024;

    // All failures here throw; none return an error value.
    [[noreturn]] void fail(QNetworkReply::NetworkError error, const QString &text)
    {
        throw TransportError(error, text);
    }

    [[noreturn]] void failSocket(const QTcpSocket &socket)
    {
        fail(TransportError::fromSocketError(socket.error()), socket.errorString());
    }

    [[noreturn]] void failProtocol(const char *what)
    {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("Malformed reply: ") + QLatin1String(what));
    }

    class Connection
    {
    public:
        // The idle limit has a floor of one second: an idleTimeoutMs of 0 becomes 1000. The
        // connect or TLS handshake waits up to that limit once, and a failure throws out of the
        // constructor.
        Connection(const Request &request, const std::atomic<bool> &abandoned)
            : m_abandoned(abandoned)
            , m_idleMs(std::max(1000, request.idleTimeoutMs))
        {
            const bool tls = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
            // The URL's explicit port is used when it has one; otherwise 443 or 80, chosen by
            // scheme.
            const quint16 port = quint16(request.url.port(tls ? 443 : 80));
            const QString host = request.url.host();
            if (tls) {
                // The socket is handed to m_socket before the handshake, so a throw from
                // failSocket still frees it with the member.
                auto *ssl = new QSslSocket;
                m_socket.reset(ssl);
                ssl->connectToHostEncrypted(host, port);
                if (!ssl->waitForEncrypted(m_idleMs))
                    failSocket(*ssl);
            } else {
                m_socket = std::make_unique<QTcpSocket>();
                m_socket->connectToHost(host, port);
                if (!m_socket->waitForConnected(m_idleMs))
                    failSocket(*m_socket);
            }
            // Disables Nagle's delay, so small writes such as the request head are not held back.
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_idle.start();
        }

        // abort() drops the connection without flushing, so no connection outlives its post()
        // despite the Keep-Alive header.
        ~Connection() { m_socket->abort(); }

        void send(const char *data, qint64 size)
        {
            qint64 sent = 0;
            // Returns only when every byte has been handed over and the socket's own buffer has
            // drained. The inner loop tops the queue up to kQueued between waits.
            while (sent < size || m_socket->bytesToWrite() > 0) {
                while (sent < size && m_socket->bytesToWrite() < kQueued) {
                    const qint64 n = m_socket->write(data + sent, std::min(kBlock, size - sent));
                    if (n <= 0)
                        failSocket(*m_socket);
                    sent += n;
                }
                // Any progress restarts the idle clock. A 200 ms slice with nothing written goes
                // to waited(), which throws or lets the loop try again.
                if (m_socket->waitForBytesWritten(kSliceMs))
                    m_idle.restart();
                else
                    waited();
            }
        }

        // More of the reply into `buffer`; false once the server closed.
        bool receive(QByteArray &buffer)
        {
            for (;;) {
                if (m_socket->bytesAvailable() > 0) {
                    buffer.append(m_socket->readAll());
                    m_idle.restart();
                    return true;
                }
                // Nothing is buffered and the socket is no longer connected, so the reply has
                // ended.
                if (m_socket->state() != QAbstractSocket::ConnectedState)
                    return false;
                if (!m_socket->waitForReadyRead(kSliceMs)) {
                    // The server closed during the wait; bytes that arrived with the close are
                    // still returned before reporting the end.
                    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError
                        || m_socket->state() != QAbstractSocket::ConnectedState) {
                        if (m_socket->bytesAvailable() > 0)
                            continue;
                        return false;
                    }
                    waited();
                }
            }
        }

    private:
        // A slice passed without progress: a time-out, an abandoned upload,
        // or a real failure of the socket.
        void waited()
        {
            // Abandonment is checked first, so a cancelled upload reports OperationCanceledError
            // even when the socket also failed. A waitFor time-out leaves SocketTimeoutError; any
            // other error is a real failure.
            if (m_abandoned.load())
                fail(QNetworkReply::OperationCanceledError, QStringLiteral("The upload was closed"));
            if (m_socket->error() != QAbstractSocket::SocketTimeoutError)
                failSocket(*m_socket);
            // The clock counts from the last progress, so with 30000 ms about 150 empty slices
            // pass before TimeoutError.
            if (m_idle.elapsed() > m_idleMs)
                fail(QNetworkReply::TimeoutError, QStringLiteral("The request timed out"));
        }

        std::unique_ptr<QTcpSocket> m_socket;
        const std::atomic<bool> &m_abandoned;
        const int m_idleMs;
        QElapsedTimer m_idle;
    };

    QByteArray hostHeader(const QUrl &url, bool tls)
    {
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        const int port = url.port();
        if (port != -1 && port != (tls ? 443 : 80))
            host += ':' + QByteArray::number(port);
        return host;
    }

    QByteArray head(const Request &request)
    {
        const bool tls = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        // The request target is the encoded path, "/" when empty, plus "?query" when the URL has
        // one.
        QByteArray target = request.url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (request.url.hasQuery())
            target += '?' + request.url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray out = "POST " + target + " HTTP/1.1\r\nHost: " + hostHeader(request.url, tls) + "\r\n";
        for (const auto &[name, value] : request.headers) {
            // Header text from the caller never splits the request.
            if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n'))
                fail(QNetworkReply::ProtocolInvalidOperationError, QStringLiteral("Invalid request header"));
            out += name + ": " + value + "\r\n";
        }
        // The length is the body's size; the body itself goes out in a second send().
        out += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\nConnection: Keep-Alive\r\n\r\n";
        return out;
    }

    struct Head
    {
        int status = 0;
        // -1 means the reply had no Content-Length header.
        qint64 contentLength = -1;
        bool chunked = false;
    };

    // The status line and headers in `text` (without the blank line).
    Head parseHead(const QByteArray &text)
    {
        // Each line is trimmed, which drops the '\r' left by splitting on '\n'. Lines without a
        // name before ':' are ignored.
        const QList<QByteArray> lines = text.split('\n');
        const QByteArray status = lines.value(0).trimmed();
        if (!status.startsWith("HTTP/1."))
            failProtocol("status line");
        const QList<QByteArray> words = status.split(' ');
        bool ok = false;
        Head h;
        // The second word of "HTTP/1.1 200 OK" gives 200.
        h.status = words.value(1).toInt(&ok);
        if (!ok || h.status < 100 || h.status > 999)
            failProtocol("status code");
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                h.contentLength = value.toLongLong(&ok);
                if (!ok || h.contentLength < 0)
                    failProtocol("content length");
            } else if (name == "transfer-encoding") {
                h.chunked = value.toLower().contains("chunked");
            }
        }
        return h;
    }

    // Waits until `buffer` holds `size` bytes from `from`.
    void need(Connection &c, QByteArray &buffer, qsizetype from, qsizetype size)
    {
        // Fails instead of waiting forever when the buffer grows past the reply limits or the
        // server closes early.
        while (buffer.size() - from < size) {
            if (buffer.size() > kMaxBody + kMaxHead)
                failProtocol("reply too large");
            if (!c.receive(buffer))
                fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed before the reply ended"));
        }
    }

    // Waits until `buffer` holds a line ending from `from`; its position.
    qsizetype lineEnd(Connection &c, QByteArray &buffer, qsizetype from, const char *ending = "\r\n")
    {
        for (;;) {
            const qsizetype at = buffer.indexOf(ending, from);
            if (at >= 0)
                return at;
            // A line longer than kMaxHead without its ending is treated as malformed. Each search
            // starts again at `from`.
            if (buffer.size() - from > kMaxHead)
                failProtocol("line too long");
            if (!c.receive(buffer))
                fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed before the reply ended"));
        }
    }

    // Each chunk is "hex-size[;extensions] CRLF data CRLF". For example, "1a;x=1\r\n" gives 26
    // bytes, and the offset then moves past 26 + 2 bytes. A size of 0 ends the body after the
    // trailers. The body may not exceed kMaxBody.
    QByteArray readChunkedBody(Connection &c, QByteArray &buffer, qsizetype at)
    {
        QByteArray body;
        for (;;) {
            const qsizetype end = lineEnd(c, buffer, at);
            QByteArray sizeText = buffer.mid(at, end - at);
            if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
                sizeText.truncate(semi);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || body.size() + size > kMaxBody)
                failProtocol("chunk size");
            // Skips the CRLF that ends the size line.
            at = end + 2;
            if (size == 0) {
                // Trailers, up to the blank line.
                for (;;) {
                    const qsizetype e = lineEnd(c, buffer, at);
                    // A line end found right at `at` means an empty line, the end of the trailers.
                    const bool blank = e == at;
                    at = e + 2;
                    if (blank)
                        return body;
                }
            }
            // The two bytes after the data are its CRLF; they are skipped, not read into the body.
            need(c, buffer, at, qsizetype(size) + 2);
            body.append(buffer.constData() + at, qsizetype(size));
            at += qsizetype(size) + 2;
        }
    }

} // namespace

Reply post(const Request &request, const std::atomic<bool> &abandoned)
{
    const QByteArray requestHead = head(request);
    Connection c(request, abandoned);
    c.send(requestHead.constData(), requestHead.size());
    c.send(request.body.constData(), request.body.size());

    QByteArray buffer;
    qsizetype at = 0;
    for (;;) {
        // The head ends at the blank line; its four bytes are skipped so that `at` points to the
        // body.
        const qsizetype end = lineEnd(c, buffer, at, "\r\n\r\n");
        const Head h = parseHead(buffer.mid(at, end - at));
        at = end + 4;
        // Bytes already read stay in the buffer, so the next head is parsed right after the
        // interim one.
        if (h.status >= 100 && h.status < 200)
            continue; // an interim answer ("100 Continue"); the real one follows
        Reply reply;
        reply.status = h.status;
        // These statuses carry no body, so nothing more is read.
        if (h.status == 204 || h.status == 304) {
            return reply;
        } else if (h.chunked) {
            reply.body = readChunkedBody(c, buffer, at);
        } else if (h.contentLength >= 0) {
            if (h.contentLength > kMaxBody)
                failProtocol("reply too large");
            need(c, buffer, at, qsizetype(h.contentLength));
            reply.body = buffer.mid(at, qsizetype(h.contentLength));
        } else {
            // No length: the body ends with the connection.
            while (c.receive(buffer)) {
                if (buffer.size() - at > kMaxBody)
                    failProtocol("reply too large");
            }
            reply.body = buffer.mid(at);
        }
        return reply;
    }
}

} // namespace MeetingChunkPoster
