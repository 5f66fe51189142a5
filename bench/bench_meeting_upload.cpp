// Throughput of the chunked meeting upload (10 MiB chunks, finalize) on
// loopback: reading from disk on a worker thread, the multipart body, the
// authenticated request. Two backends: a bare loopback sink that only frames
// HTTP (the client's own figure, target at least 200 MiB/s), and the stand-in
// backend, which splits the multipart body with one search per delimiter.
//   build/bench/bench_meeting_upload [MiB] [runs]
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "FakeBackend.h"
#include "FakeMeetingBackend.h"
#include "FakeSecretStore.h"
#include "Features/Meetings/Sync/MeetingUploadClient.h"
#include "Platform/System/MachineId.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Answers initiate, chunk and finalize after reading each body whole; parses
// only the chunk index. One thread per connection, keep-alive.
class SinkServer
{
public:
    // The socket is bound to port 0 on loopback, so the kernel picks a free port, which
    // getsockname reads back.
    SinkServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listen, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_accept = std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                // accept fails once the destructor shuts the listening socket down, and that ends
                // the accept thread.
                if (fd < 0)
                    return;
                // Each connection runs on its own detached thread, which closes its descriptor
                // when the peer hangs up or a read fails.
                std::thread([fd] { serve(fd); }).detach();
            }
        });
    }
    // shutdown wakes the blocked accept so that join can return.
    ~SinkServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_accept.join();
    }
    int port() const { return m_port; }

private:
    static void serve(int fd)
    {
        // `buf` keeps bytes read past one request for the next request on the same keep-alive
        // connection.
        std::string buf;
        std::vector<char> body;
        char tmp[1 << 16];
        for (;;) {
            size_t end;
            // Reads until the blank line that ends the headers.
            while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                buf.append(tmp, size_t(n));
            }
            const std::string head = buf.substr(0, end);
            // Drops the head and its four-byte separator, leaving only bytes that belong to the
            // body or to later requests.
            buf.erase(0, end + 4);
            size_t length = 0;
            // Both spellings are tried, and a later match overwrites an earlier one. With neither
            // present the length stays 0 and no body is read.
            for (const char *key : { "Content-Length: ", "content-length: " }) {
                const size_t at = head.find(key);
                if (at != std::string::npos)
                    length = std::stoul(head.substr(at + strlen(key)));
            }
            // Body bytes already in `buf` are taken first, and the rest is read straight into
            // `body`. For example, 1,000 buffered bytes of a 10 MiB body leave 10,484,760 bytes to
            // receive.
            body.assign(buf.begin(), buf.begin() + std::min(length, buf.size()));
            buf.erase(0, body.size());
            size_t have = body.size();
            body.resize(length);
            while (have < length) {
                const ssize_t n = ::recv(fd, body.data() + have, length - have, 0);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                have += size_t(n);
            }
            std::string reply;
            // Requests are routed by a substring of the request head. Anything that is neither
            // initiate nor chunk gets the finalize reply.
            if (head.find("/initiate") != std::string::npos) {
                reply = R"({"meetingId":"sink-1","maxChunkSize":10485760,"status":"UPLOADING"})";
            } else if (head.find("/chunk") != std::string::npos) {
                // The index is read as the number right after the first blank line within the
                // first 200 bytes of the multipart body, and is -1 when there is none.
                const std::string start(body.data(), std::min<size_t>(body.size(), 200));
                const size_t at = start.find("\r\n\r\n");
                const int index = at == std::string::npos ? -1 : atoi(start.c_str() + at + 4);
                reply = "{\"received\":true,\"chunkIndex\":" + std::to_string(index) + "}";
            } else {
                reply = R"({"meetingId":"sink-1","status":"QUEUED","estimatedReadyAt":"2026-01-01T10:00:00Z"})";
            }
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE that would end the process.
            const std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + std::to_string(reply.size()) + "\r\n\r\n" + reply;
            ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::thread m_accept;
};

// Filled by the coroutines below: `error` is set before `done`, so spin can return and the caller
// check `error` at once.
struct Run
{
    bool done = false;
    std::exception_ptr error;
};

// Every exception is caught and stored, so a failed upload ends the wait in spin instead of
// leaving it blocked.
QCoro::Task<void> upload(MeetingUploadClient &client, QString id, QString path, Run *out)
{
    try {
        MeetingUploadClient::Upload up;
        up.meetingId = id;
        up.filePath = path;
        up.durationSec = 600;
        co_await client.upload(up);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Opens a meeting with a default request and hands its id back through `id`.
QCoro::Task<void> initiate(MeetingUploadClient &client, QString *id, Run *out)
{
    try {
        const auto reply = co_await client.initiate({});
        *id = reply.meetingId;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

void spin(const Run &run)
{
    // Blocks until events arrive and handles them, until the coroutine marks the run done.
    while (!run.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before the application object exists, so the data and config paths point into the
    // temporary directory.
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QCoreApplication app(argc, argv);
    const int mib = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString mode = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
    if (mode.isEmpty()) {
        // The session's backend is fixed at its first use: one process per backend.
        const QString self = QCoreApplication::applicationFilePath();
        const int a = QProcess::execute(self, { QString::number(mib), QString::number(runs), QStringLiteral("sink") });
        const int b = QProcess::execute(
            self, { QString::number(std::min(mib, 50)), QString::number(runs), QStringLiteral("stand-in") });
        return a == 0 && b == 0 ? 0 : 1;
    }
    const bool sinkMode = mode == QLatin1String("sink");

    SinkServer sink;
    fake::FakeBackend backend;
    fake::FakeMeetingBackend meetings(backend);
    meetings.setKeepBytes(false);
    // The fake secret store is installed before tokens are saved at the end of this setup.
    SecretStore::install(std::make_unique<FakeSecretStore>());
    const QString idPath = home.filePath("machine-id");
    QFile idFile(idPath);
    idFile.open(QIODevice::WriteOnly);
    idFile.write("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    idFile.close();
    MachineId::setSourcePathsForTesting({ idPath });
    qputenv("TalvonBackendURL",
        sinkMode ? QStringLiteral("http://127.0.0.1:%1").arg(sink.port()).toUtf8() : backend.baseUrl().toUtf8());
    // Saved tokens make the client's requests authenticated.
    AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));

    const QString path = home.filePath("recording.m4a");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator gen(7);
        // Writes `mib` blocks of 1 MiB of seeded random data, each block filled as 262,144 32-bit
        // words.
        for (int i = 0; i < mib; ++i) {
            gen.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            f.write(block);
        }
    }

    MeetingUploadClient client;
    std::vector<double> rates;
    // Each run opens a new meeting outside the timed window; only the upload itself is timed.
    for (int r = 0; r < runs; ++r) {
        QString id;
        Run opened;
        initiate(client, &id, &opened);
        spin(opened);
        if (opened.error) {
            std::fprintf(stderr, "initiate failed\n");
            return 1;
        }
        Run sent;
        QElapsedTimer timer;
        timer.start();
        upload(client, id, path, &sent);
        spin(sent);
        const double seconds = timer.nsecsElapsed() / 1e9;
        backend.clearRequests();
        if (sent.error) {
            std::fprintf(stderr, "upload failed\n");
            return 1;
        }
        // For example, 200 MiB in 0.8 s is 250 MiB/s.
        rates.push_back(mib / seconds);
        std::printf("%s run %d: %d MiB in %.3f s = %.1f MiB/s\n", qPrintable(mode), r + 1, mib, seconds, mib / seconds);
    }
    // After sorting, the middle element (the upper middle for even counts) is the median and the
    // last is the best.
    std::sort(rates.begin(), rates.end());
    std::printf("chunked meeting upload to the %s, 10 MiB chunks, loopback: median %.1f MiB/s, best %.1f MiB/s%s\n",
        sinkMode ? "bare loopback sink" : "stand-in backend", rates[rates.size() / 2], rates.back(),
        sinkMode ? " (target >= 200)" : "");
    std::fflush(stdout);
    return 0;
}
