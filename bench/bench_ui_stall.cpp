// The longest wait of the interface thread while the main window is open (it
// refreshes the permission flags every 1.5 s while shown) and the sound server
// takes connections but never answers. A beat timer every millisecond marks
// each pass of the event loop; the longest gap between two beats is the stall.
// The first second, while the window opens and paints first (loading fonts and
// icons, which is not what this measures), is printed apart.
// Each long gap is split into time this thread ran, time it was ready but
// waited for a processor (a loaded machine), and time it slept or was blocked
// (a wait in our code), so that a long gap points at its cause.
// With --why, a watchdog thread also samples the interface thread while it is
// late by 10 ms or more (its scheduler state, kernel wait point and call stack, every 5 ms) and
// prints the most frequent stacks.
// With --bare, the window is not opened: the same beat in an idle program
// shows what the machine alone costs (a yardstick for a loaded machine).
//   scripts/with-test-env.sh build/bench/bench_ui_stall [--seconds N] [--why] [--bare]
#include "Core/Probes/PermissionManager.h"
#include "Storage/History/HistoryStore.h"
#include "UI/History/HistoryView.h"
#include "UI/Shell/AppNavigator.h"
#include "UI/Shell/MainWindowView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

#include <execinfo.h>
#include <pthread.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

// Listens and never accepts: connections complete in the kernel and then hear nothing.
int silentServer(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof(addr.sun_path));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(fd, 64) != 0)
        return -1;
    return fd;
}

// This thread's time on a processor and waiting for one, from the scheduler's
// own counters (nanoseconds).
class ThreadClock
{
public:
    ThreadClock()
    {
        const QByteArray path
            = "/proc/self/task/" + QByteArray::number(qlonglong(::syscall(SYS_gettid))) + "/schedstat";
        m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    ~ThreadClock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ThreadClock(const ThreadClock &) = delete;
    ThreadClock &operator=(const ThreadClock &) = delete;

    // Both zero when the counters cannot be read.
    void read(qint64 &ranNs, qint64 &waitedNs) const
    {
        ranNs = waitedNs = 0;
        char text[128];
        const ssize_t n = m_fd >= 0 ? ::pread(m_fd, text, sizeof(text) - 1, 0) : -1;
        if (n <= 0)
            return;
        text[n] = 0;
        long long ran = 0, waited = 0;
        if (std::sscanf(text, "%lld %lld", &ran, &waited) == 2) {
            ranNs = ran;
            waitedNs = waited;
        }
    }

private:
    int m_fd = -1;
};

// Samples the interface thread while it has not beaten for a while.
class StallSampler
{
public:
    StallSampler()
        : m_thread(pthread_self())
        , m_tid(qlonglong(::syscall(SYS_gettid)))
    {
        // backtrace() loads its unwinder on first use; not inside the handler.
        void *warm[4];
        backtrace(warm, 4);
        struct sigaction action
        {
        };
        action.sa_handler = &StallSampler::onSignal;
        action.sa_flags = SA_RESTART;
        sigaction(SIGUSR2, &action, nullptr);
    }

    void beat() { m_lastBeat.store(nowNs(), std::memory_order_relaxed); }

    void start()
    {
        beat();
        m_dog = std::thread([this] { watch(); });
    }

    void stop()
    {
        m_stop = true;
        if (m_dog.joinable())
            m_dog.join();
    }

    void print() const
    {
        std::vector<std::pair<int, std::string>> sorted;
        int total = 0;
        for (const auto &[key, count] : m_samples) {
            sorted.emplace_back(count, key);
            total += count;
        }
        std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        std::printf("samples of the late interface thread: %d (state and wait point, then the stack)\n", total);
        for (size_t i = 0; i < std::min<size_t>(10, sorted.size()); ++i)
            std::printf("  %d x %s\n", sorted[i].first, sorted[i].second.c_str());
    }

private:
    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    static void onSignal(int) { s_depth.store(backtrace(s_frames, kDepth), std::memory_order_release); }

    std::string readProc(const char *name) const
    {
        const QByteArray path = "/proc/self/task/" + QByteArray::number(m_tid) + '/' + name;
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll().trimmed().toStdString();
    }

    void watch()
    {
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (nowNs() - m_lastBeat.load(std::memory_order_relaxed) < 10'000'000)
                continue;
            const std::string stat = readProc("stat");
            const size_t close = stat.rfind(')');
            const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
            std::string key = std::string(1, state) + ' ' + readProc("wchan");
            s_depth.store(-1, std::memory_order_relaxed);
            pthread_kill(m_thread, SIGUSR2);
            const qint64 asked = nowNs();
            while (s_depth.load(std::memory_order_acquire) < 0 && nowNs() - asked < 200'000'000 && !m_stop)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const int depth = s_depth.load(std::memory_order_acquire);
            if (depth > 0) {
                char **names = backtrace_symbols(s_frames, depth);
                // Frames 0-1 are the handler and the signal trampoline.
                for (int i = 2; i < std::min(depth, 14) && names; ++i) {
                    std::string frame = names[i];
                    const size_t slash = frame.rfind('/', frame.find('('));
                    if (slash != std::string::npos)
                        frame = frame.substr(slash + 1);
                    key += " < " + frame;
                }
                free(names);
            }
            ++m_samples[key];
        }
    }

    static constexpr int kDepth = 48;
    static inline void *s_frames[kDepth];
    static inline std::atomic<int> s_depth { -1 };
    pthread_t m_thread;
    qlonglong m_tid;
    std::atomic<qint64> m_lastBeat { 0 };
    std::atomic<bool> m_stop { false };
    std::thread m_dog;
    std::map<std::string, int> m_samples;
};

struct LongGap
{
    double endsAtS;
    double ms;
    double ranMs;
    double waitedMs;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("pulse.sock"));
    const int server = silentServer(socket);
    if (server < 0) {
        std::fprintf(stderr, "could not open the stand-in sound server\n");
        return 2;
    }
    // Before anything reaches for the sound server.
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socket));

    QApplication app(argc, argv);
    int seconds = 30;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = qMax(2, args[i + 1].toInt());
    }
    std::unique_ptr<StallSampler> sampler;
    if (args.contains(QLatin1String("--why")))
        sampler = std::make_unique<StallSampler>();

    HistoryStore store(dir.filePath(QStringLiteral("history.json")));
    AppNavigator nav;
    PermissionManager perms;
    MainWindowView window(MainWindowView::Environment { &nav, &perms, &store, {} });
    window.resize(1040, 700);

    // Gaps ending in the first second belong to opening the window.
    constexpr qint64 openingNs = 1'000'000'000;
    QElapsedTimer clock;
    std::vector<double> gaps;
    std::vector<LongGap> longGaps;
    double openingStall = 0;
    double longestOwn = 0; // a gap less its wait for a processor
    qint64 last = 0;
    ThreadClock threadClock;
    qint64 lastRan = 0, lastWaited = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        qint64 ran = 0, waited = 0;
        threadClock.read(ran, waited);
        const double gap = double(now - last) / 1e6;
        if (now <= openingNs) {
            openingStall = std::max(openingStall, gap);
        } else {
            gaps.push_back(gap);
            longestOwn = std::max(longestOwn, gap - double(waited - lastWaited) / 1e6);
        }
        if (now > openingNs && gap > 16)
            longGaps.push_back(
                { double(now) / 1e9, gap, double(ran - lastRan) / 1e6, double(waited - lastWaited) / 1e6 });
        last = now;
        lastRan = ran;
        lastWaited = waited;
        if (sampler)
            sampler->beat();
    });
    int refreshes = 0;
    QObject::connect(&perms, &PermissionManager::micGrantedChanged, [&] { ++refreshes; });

    clock.start();
    const bool bare = args.contains(QLatin1String("--bare"));
    if (!bare)
        window.show();
    beat.start(1);
    QTimer::singleShot(int(openingNs / 1'000'000) + seconds * 1000, &app, &QCoreApplication::quit);
    // The opening is not what the samples are for.
    if (sampler)
        QTimer::singleShot(int(openingNs / 1'000'000), &app, [&] { sampler->start(); });
    app.exec();
    if (sampler)
        sampler->stop();
    ::close(server);

    const int windowRefreshes = refreshes;
    // What a refresh itself costs the caller, apart from whatever else the loop does.
    double longestRefresh = 0;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer one;
        one.start();
        perms.refresh();
        longestRefresh = std::max(longestRefresh, double(one.nsecsElapsed()) / 1e6);
    }

    std::sort(gaps.begin(), gaps.end());
    const double longest = gaps.empty() ? 0 : gaps.back();
    const double p99 = gaps.empty() ? 0 : gaps[size_t(double(gaps.size() - 1) * 0.99)];
    std::printf("%s (%d s): "
                "longest_stall_ms=%.1f, p99_gap_ms=%.2f, permission_refreshes=%d, target_ms=16, cores=%d "
                "(longest gap while the window opened and painted first: %.1f ms, not counted)\n",
        bare ? "interface thread of an idle program, no window (yardstick)"
             : "interface thread with the main window open and a sound server that never answers",
        seconds, longest, p99, windowRefreshes, QThread::idealThreadCount(), openingStall);
    std::printf("longest gap less its wait for a processor (what this program itself took, the machine's load "
                "taken out): %.1f ms, target_ms=16\n",
        longestOwn);
    std::printf("longest single PermissionManager::refresh() of 200: %.3f ms\n", longestRefresh);
    std::printf("gaps over 16 ms: %zu\n", longGaps.size());
    std::sort(longGaps.begin(), longGaps.end(), [](const LongGap &a, const LongGap &b) { return a.ms > b.ms; });
    double ranTotal = 0, waitedTotal = 0, gapTotal = 0;
    for (const LongGap &g : longGaps) {
        ranTotal += g.ranMs;
        waitedTotal += g.waitedMs;
        gapTotal += g.ms;
    }
    for (size_t i = 0; i < std::min<size_t>(8, longGaps.size()); ++i) {
        const LongGap &g = longGaps[i];
        std::printf(
            "  %.1f ms ending at %.2f s: ran %.1f ms, waited for a processor %.1f ms, asleep or blocked %.1f ms\n",
            g.ms, g.endsAtS, g.ranMs, g.waitedMs, std::max(0.0, g.ms - g.ranMs - g.waitedMs));
    }
    if (!longGaps.empty())
        std::printf("all gaps over 16 ms together: %.1f ms, of which ran %.1f ms, waited for a processor %.1f ms, "
                    "asleep or blocked %.1f ms\n",
            gapTotal, ranTotal, waitedTotal, std::max(0.0, gapTotal - ranTotal - waitedTotal));
    if (sampler)
        sampler->print();
    return 0;
}
