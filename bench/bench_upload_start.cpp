// Time from PipelineCoordinator::stopAndProcess() to the first byte of the
// upload at the backend, beyond the recorder's own 0.15 s tail. Real
// recorder, real upload client; a loopback backend on its own thread notes
// when the first byte of each request arrives. Needs a sound server and a
// Secret Service, e.g.
//   scripts/with-test-env.sh build/bench/bench_upload_start [runs]
#include "Core/Audio/AudioRecorder.h"
#include "Core/Session/AuthStore.h"
#include "Services/Dictation/PipelineCoordinator.h"
#include "Storage/History/HistoryStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Subtracted from every measured delay and passed to the pipeline as its tail, so the results show
// only the time past the recorder's tail.
constexpr int kTailMs = 150;

// A minimal HTTP backend: notes the arrival of each request's first byte,
// reads the request and answers with a finished dictation.
class FirstByteServer
{
public:
    FirstByteServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zero-initialised address leaves the port at 0, so the kernel picks a free one, which
        // getsockname reads back into m_port.
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        ::listen(m_listen, 8);
        m_thread = std::thread([this] { serve(); });
    }
    ~FirstByteServer()
    {
        // The stop flag is set first; shutting down and closing the listening socket then makes
        // the blocked accept fail, so serve returns and join does not hang.
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int port() const { return m_port; }
    // Steady-clock tick count taken when the latest request's first bytes arrived, or -1 if none
    // has arrived yet; written by the server thread and read by main.
    std::atomic<long long> firstByteNs { -1 };

private:
    void serve()
    {
        while (!m_stop) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            // accept fails once the destructor has shut the socket down, which ends the thread.
            if (fd < 0)
                return;
            std::string request;
            char buf[65536];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // The stamp is taken as soon as the first read returns data, before the rest of the
            // request is read.
            if (n > 0)
                firstByteNs = Clock::now().time_since_epoch().count();
            size_t expected = std::string::npos;
            while (n > 0) {
                request.append(buf, size_t(n));
                const size_t head = request.find("\r\n\r\n");
                if (head != std::string::npos && expected == std::string::npos) {
                    std::string lower = request.substr(0, head);
                    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
                    const size_t cl = lower.find("content-length:");
                    // Expected size is the header block, its four-byte blank line and the
                    // Content-Length value, matched in any casing. With the blank line at 120 and
                    // Content-Length 1000, expected is 1124; with no such header, only the headers
                    // are awaited.
                    expected = head + 4 + (cl == std::string::npos ? 0 : std::stoul(lower.substr(cl + 15)));
                }
                if (expected != std::string::npos && request.size() >= expected)
                    break;
                n = ::recv(fd, buf, sizeof buf, 0);
            }
            // Every request gets the same answer: one done event carrying one word, after which
            // the connection is closed.
            const std::string body = "event: done\ndata: {\"text\":\"x\",\"wordCount\":1}\n\n";
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// Pumps the Qt event loop in slices of up to 2 ms until done() holds or timeoutMs passes; with a
// predicate that is always false, it just keeps events flowing for the whole time.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    // Nearest rank on the sorted copy: for 25 values, p = 0.9 gives 0.9 × 24 + 0.5 = 22.1,
    // truncated to index 22, and p = 0.5 gives 12, the middle value.
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Run count comes from the first argument and is at least 1 (a non-number reads as 0 and
    // becomes 1); it is 25 without an argument.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 25;

    FirstByteServer server;
    // Points the backend at the loopback server before the pipeline is built.
    qputenv("TalvonBackendURL", QByteArray("http://127.0.0.1:") + QByteArray::number(server.port()));
    AuthStore::shared().save(QStringLiteral("bench-access"), QStringLiteral("bench-refresh"));

    // Nothing is pasted, sounded or kept: only the road to the upload counts.
    QTemporaryDir dir;
    HistoryStore history(dir.filePath(QStringLiteral("history.json")));
    PipelineCoordinator::Dependencies deps;
    deps.injector.paste = [](const QString &) {};
    deps.injector.startIncrementalSession = [] {};
    deps.injector.pasteIncremental = [](const QString &) {};
    deps.injector.finishIncrementalSession = [] {};
    deps.history = &history;
    deps.frontmostApp = [] { return FocusedApp::Info {}; };
    deps.playRecordStart = [] {};
    deps.playTranscriptionReady = [] {};
    deps.refreshMe = []() -> QCoro::Task<void> { co_return; };
    deps.tailMs = kTailMs;
    PipelineCoordinator pipeline(std::move(deps));
    pipeline.recorder().prewarm();

    std::vector<double> startCall;
    auto once = [&]() -> double {
        // Reset so that the wait below sees only this run's first byte.
        server.firstByteNs = -1;
        const auto s0 = Clock::now();
        pipeline.startRecording();
        // The start call is timed even when the recorder does not reach Recording.
        startCall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s0).count());
        // A return of -1 marks the run as failed for the loop in main.
        if (pipeline.state().kind != PipelineCoordinator::State::Kind::Recording)
            return -1;
        spinUntil([] { return false; }, 700); // speak for 0.7 s
        const auto t0 = Clock::now();
        pipeline.stopAndProcess();
        if (!spinUntil([&] { return server.firstByteNs.load() >= 0; }, 10000))
            return -1;
        const long long first = server.firstByteNs.load();
        // Waits for Idle so the next run starts from a finished pipeline; a timeout here is
        // ignored.
        spinUntil([&] { return pipeline.state().kind == PipelineCoordinator::State::Kind::Idle; }, 10000);
        // The tick difference divided by 1e6 gives milliseconds, minus the tail: a first byte 180
        // ms after t0 reports 30 ms.
        return double(first - t0.time_since_epoch().count()) / 1e6 - kTailMs;
    };

    // A warm-up run whose delay is dropped; clearing startCall also keeps its start timing out of
    // the statistics.
    once(); // the virtual source's first audio and the first connection
    startCall.clear();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        spinUntil([] { return false; }, 100);
        const double v = once();
        if (v < 0) {
            std::fprintf(stderr, "run %d failed (state %s)\n", i + 1, qPrintable(pipeline.state().toString()));
            // After a failure, the pipeline gets up to 8 s to return to Idle before the next run.
            spinUntil([&] { return pipeline.state().kind == PipelineCoordinator::State::Kind::Idle; }, 8000);
            continue;
        }
        ms.push_back(v);
    }
    if (ms.empty()) {
        std::fprintf(stderr, "no run reached the backend\n");
        return 1;
    }
    std::printf("stopAndProcess to first upload byte, beyond the %d ms tail: median_ms=%.2f, p90_ms=%.2f, "
                "min_ms=%.2f, max_ms=%.2f, runs=%zu, cores=%d\n",
        kTailMs, percentile(ms, 0.5), percentile(ms, 0.9), *std::min_element(ms.begin(), ms.end()),
        *std::max_element(ms.begin(), ms.end()), ms.size(), QThread::idealThreadCount());
    // The microphone check and the recorder start both run inside this call.
    std::printf("startRecording() call itself: median_ms=%.2f, p90_ms=%.2f, runs=%zu\n", percentile(startCall, 0.5),
        percentile(startCall, 0.9), startCall.size());
    return 0;
}
