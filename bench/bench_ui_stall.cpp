// The longest wait of the interface thread while the main window is open (it
// refreshes the permission flags every 1.5 s while shown) and the sound server
// takes connections but never answers. A beat timer every millisecond marks
// each pass of the event loop; the longest gap between two beats is the stall.
// The first second, while the window opens and paints first (loading fonts and
// icons, which is not what this measures), is printed apart.
//   scripts/with-test-env.sh build/bench/bench_ui_stall [--seconds N]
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
#include <cstdio>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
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

    HistoryStore store(dir.filePath(QStringLiteral("history.json")));
    AppNavigator nav;
    PermissionManager perms;
    MainWindowView window(MainWindowView::Environment { &nav, &perms, &store, {} });
    window.resize(1040, 700);

    // Gaps ending in the first second belong to opening the window.
    constexpr qint64 openingNs = 1'000'000'000;
    QElapsedTimer clock;
    std::vector<double> gaps;
    std::vector<std::pair<double, double>> longGaps; // (ends at s, ms)
    double openingStall = 0;
    qint64 last = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = double(now - last) / 1e6;
        if (now <= openingNs)
            openingStall = std::max(openingStall, gap);
        else
            gaps.push_back(gap);
        if (now > openingNs && gap > 16)
            longGaps.emplace_back(double(now) / 1e9, gap);
        last = now;
    });
    int refreshes = 0;
    QObject::connect(&perms, &PermissionManager::micGrantedChanged, [&] { ++refreshes; });

    clock.start();
    window.show();
    beat.start(1);
    QTimer::singleShot(int(openingNs / 1'000'000) + seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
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
    std::printf("interface thread with the main window open and a sound server that never answers (%d s): "
                "longest_stall_ms=%.1f, p99_gap_ms=%.2f, permission_refreshes=%d, target_ms=16, cores=%d "
                "(longest gap while the window opened and painted first: %.1f ms, not counted)\n",
        seconds, longest, p99, windowRefreshes, QThread::idealThreadCount(), openingStall);
    std::printf("longest single PermissionManager::refresh() of 200: %.3f ms\n", longestRefresh);
    std::printf("gaps over 16 ms: %zu", longGaps.size());
    std::sort(longGaps.begin(), longGaps.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    for (size_t i = 0; i < std::min<size_t>(5, longGaps.size()); ++i)
        std::printf("%s%.1f ms ending at %.2f s", i ? ", " : " (longest: ", longGaps[i].second, longGaps[i].first);
    std::printf("%s\n", longGaps.empty() ? "" : ")");
    return 0;
}
