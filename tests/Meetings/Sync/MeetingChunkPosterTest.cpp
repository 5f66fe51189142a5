/*
 * Tests MeetingChunkPoster::post, a blocking HTTP/1.1 POST, against OneShotServer, a loopback
 * server on its own thread that records exactly the bytes it receives. The server then answers
 * with a set reply or stays silent. Tests compare the sent head and body byte for byte and feed
 * several reply framings, expecting the parsed status and body. They expect a TransportError for
 * cut, malformed or header-splitting input, and check that setting the abandoned flag ends a post
 * that is waiting on a silent server.
 */
#include "Features/Meetings/Sync/MeetingChunkPoster.h"
#include "Core/Net/TransportError.h"
#include "TestSupport.h"

#include <QElapsedTimer>

#include <atomic>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One connection on loopback: reads the request whole (head and
// Content-Length bytes), keeps it, then writes `reply` and closes; with no
// reply, holds the connection silent until it is destroyed.
class OneShotServer
{
public:
    explicit OneShotServer(QByteArray reply)
        : m_reply(std::move(reply))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at zero, so the system picks a free port, and
        // getsockname below reads it back into m_port.
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listen, 4);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // The thread starts only after the listening socket and port are set, since serve reads
        // m_listen at once.
        m_thread = std::thread([this] { serve(); });
    }
    ~OneShotServer()
    {
        // m_stop ends a silent wait, and shutting and closing the listening socket makes a blocked
        // accept return, so join cannot hang even when no client ever connected.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int port() const { return m_port; }
    QByteArray request() const
    {
        // The lock is needed because serve writes m_request on the server thread.
        std::lock_guard lock(m_mutex);
        return m_request;
    }

private:
    void serve()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        std::string in;
        char buf[65536];
        // want stays npos until the blank line that ends the head has arrived, and reading goes on
        // until then.
        size_t want = std::string::npos;
        while (want == std::string::npos || in.size() < want) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // A peer close or a receive error ends reading with whatever has arrived so far.
            if (n <= 0)
                break;
            in.append(buf, size_t(n));
            const size_t end = in.find("\r\n\r\n");
            if (want == std::string::npos && end != std::string::npos) {
                const size_t at = in.find("Content-Length: ");
                // want is the head length plus the body length: a blank line found at offset 100
                // with Content-Length: 17 gives 100 + 4 + 17 = 121 bytes. The header is matched
                // case-sensitively with one space, and without it only the head is awaited.
                want = end + 4 + (at == std::string::npos ? 0 : std::stoul(in.substr(at + 16)));
            }
        }
        {
            std::lock_guard lock(m_mutex);
            m_request = QByteArray::fromStdString(in);
        }
        // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE; an empty reply
        // means staying silent, checking m_stop every 20 ms.
        if (!m_reply.isEmpty())
            ::send(fd, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
        else
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::close(fd);
    }

    QByteArray m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    QByteArray m_request;
    std::thread m_thread;
};

// The 20-second idle timeout is long enough that only real faults end these posts, and the abandon
// test must finish far sooner.
MeetingChunkPoster::Request requestTo(int port, QByteArray body)
{
    MeetingChunkPoster::Request r;
    r.url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/meeting/mtg-1/chunk").arg(port));
    r.headers = { { "Authorization", "Bearer t" }, { "Content-Type", "multipart/form-data; boundary=B" } };
    r.body = std::move(body);
    r.idleTimeoutMs = 20000;
    return r;
}

} // namespace

// The chunk's own HTTP/1.1 exchange: what goes out byte for byte, the reply
// shapes servers use, and the ways it ends without one.
class MeetingChunkPosterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendsTheRequestAsIs()
    {
        OneShotServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        // 3 MiB plus 17 bytes is not a multiple of the read buffer, and the pattern changes with
        // position, so a dropped, repeated or reordered byte would show.
        QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 7 + i / 4096);
        // The flag is never set, so the post runs to its end.
        const std::atomic<bool> abandoned { false };
        const auto reply = MeetingChunkPoster::post(requestTo(server.port(), body), abandoned);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("{}"));
        // Host carries the port, the given headers keep their order, and the poster adds
        // Content-Length and Connection: Keep-Alive itself.
        const QByteArray head = QStringLiteral("POST /v1/meeting/mtg-1/chunk HTTP/1.1\r\nHost: 127.0.0.1:%1\r\n"
                                               "Authorization: Bearer t\r\n"
                                               "Content-Type: multipart/form-data; boundary=B\r\n"
                                               "Content-Length: %2\r\nConnection: Keep-Alive\r\n\r\n")
                                    .arg(server.port())
                                    .arg(body.size())
                                    .toLatin1();
        const QByteArray sent = server.request();
        QCOMPARE(sent.left(head.size()), head);
        QVERIFY(sent.mid(head.size()) == body);
    }

    void readsEveryReplyShape_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A lower-case header name must still be recognised.
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhello") << 200
                                << QByteArray("hello");
        // The chunk extension is ignored and the trailer is skipped: 3 + 2 bytes give abcde.
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "3;x=1\r\nabc\r\n2\r\nde\r\n0\r\nTrailer: 1\r\n\r\n")
                                 << 200 << QByteArray("abcde");
        // Without a length, the HTTP/1.0 body is read until the server closes.
        QTest::newRow("until close") << QByteArray("HTTP/1.0 503 Busy\r\n\r\n{\"code\":\"busy\"}") << 503
                                     << QByteArray("{\"code\":\"busy\"}");
        // The interim 100 is skipped, and the final 401 with an empty body is the result.
        QTest::newRow("interim first") << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 401 No\r\n"
                                                     "Content-Length: 0\r\n\r\n")
                                       << 401 << QByteArray();
        // A 204 has no body, so the reader must not wait for one.
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204 << QByteArray();
    }

    void readsEveryReplyShape()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        OneShotServer server(reply);
        const std::atomic<bool> abandoned { false };
        const auto got = MeetingChunkPoster::post(requestTo(server.port(), "x"), abandoned);
        QCOMPARE(got.status, status);
        QCOMPARE(got.body, body);
    }

    // A reply cut short, garbage, a closed port, a header that would split
    // the request: each a transport failure, never a reply.
    void failuresAreTransportErrors_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("header");
        // Content-Length promises 50 bytes but only 5 arrive before the close.
        QTest::newRow("cut body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"rec") << QByteArray();
        QTest::newRow("cut head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << QByteArray();
        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << QByteArray();
        QTest::newRow("bad chunk") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                   << QByteArray();
        // A header value holding CR LF must be refused rather than sent as an extra header.
        QTest::newRow("header split") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << QByteArray("x\r\nEvil: 1");
    }

    void failuresAreTransportErrors()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, header);
        OneShotServer server(reply);
        auto request = requestTo(server.port(), "x");
        // The extra header is added only for the header-split row.
        if (!header.isEmpty())
            request.headers.append({ "X-Note", header });
        const std::atomic<bool> abandoned { false };
        QVERIFY_THROWS_EXCEPTION(TransportError, MeetingChunkPoster::post(request, abandoned));
    }

    // An upload given up while the server says nothing ends within a
    // moment, not after the minute of the idle time-out.
    void abandonedPostEndsSoon()
    {
        OneShotServer silent { QByteArray() };
        std::atomic<bool> abandoned { false };
        QElapsedTimer timer;
        // Written on the sender thread and read only after join, which orders the two.
        std::optional<QNetworkReply::NetworkError> error;
        std::thread sender([&] {
            try {
                MeetingChunkPoster::post(requestTo(silent.port(), QByteArray(1024, 'a')), abandoned);
            } catch (const TransportError &e) {
                error = e.error;
            }
        });
        // The 300 ms wait lets the post send its request and block waiting for a reply.
        QTest::qWait(300);
        timer.start();
        abandoned = true;
        sender.join();
        // The post must notice the flag within two seconds, far below its 20-second idle timeout.
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        // Giving up is reported as OperationCanceledError, not as a timeout.
        QCOMPARE(error, std::optional(QNetworkReply::OperationCanceledError));
    }
};

TALVONA_TEST_MAIN(MeetingChunkPosterTest)
#include "MeetingChunkPosterTest.moc"
