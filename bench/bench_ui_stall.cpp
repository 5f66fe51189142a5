// The longest wait of the interface thread while the main window is open (it
// refreshes the permission flags every 1.5 s while shown) and the sound server
// takes connections but never answers. A beat timer every millisecond marks
// each pass of the event loop; the longest gap between two beats is the stall.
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

    QElapsedTimer clock;
    std::vector<double> gaps;
    qint64 last = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(double(now - last) / 1e6);
        last = now;
    });
    int refreshes = 0;
    QObject::connect(&perms, &PermissionManager::micGrantedChanged, [&] { ++refreshes; });

    clock.start();
    window.show();
    beat.start(1);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    ::close(server);

    std::sort(gaps.begin(), gaps.end());
    const double longest = gaps.empty() ? 0 : gaps.back();
    const double p99 = gaps.empty() ? 0 : gaps[size_t(double(gaps.size() - 1) * 0.99)];
    std::printf("interface thread with the main window open and a sound server that never answers (%d s): "
                "longest_stall_ms=%.1f, p99_gap_ms=%.2f, permission_refreshes=%d, target_ms=16, cores=%d\n",
        seconds, longest, p99, refreshes, QThread::idealThreadCount());
    return 0;
}
