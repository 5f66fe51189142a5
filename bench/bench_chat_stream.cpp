// Time from a streamed chat chunk arriving to its text on screen: a loopback
// backend (on this thread) writes one SSE chunk at a time; the clock starts
// when the chunk is written to the socket and stops when the sheet's window
// has repainted with that chunk's text. 300 chunks of about 60 characters,
// 15 ms apart, so the answer grows to some 18,000 characters. Prints the
// median, 95th percentile and worst case, for all chunks and for the last
// 50 (target: at most 16 ms). Runs offscreen, signed in to a fake store.
//   build/bench/bench_chat_stream [chunks]
#include "Core/Session/AuthStore.h"
#include "FakeSecretStore.h"
#include "Features/Meetings/Chat/MeetingChatBubbleView.h"
#include "Features/Meetings/Chat/MeetingChatSheet.h"
#include "Platform/System/MachineId.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// Calls `after` once each event has been handled: a window's update request
// is done only when it has repainted and flushed.
class BenchApp : public QApplication
{
public:
    using QApplication::QApplication;
    std::function<void(QObject *, QEvent::Type)> after;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool handled = QApplication::notify(receiver, event);
        if (after)
            after(receiver, type);
        return handled;
    }
};

QByteArray chunkBlock(const QString &delta)
{
    QString escaped = delta;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return "event: chunk\ndata: {\"delta\":\"" + escaped.toUtf8() + "\"}\n\n";
}

QByteArray httpChunk(const QByteArray &bytes) { return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n"; }

// CPU time of this thread, in ms: the work done here, whatever else the
// machine is running.
double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApp app(argc, argv);
    const int chunks = argc > 1 ? std::max(60, atoi(argv[1])) : 300;

    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QTcpSocket *peer = nullptr;
    QByteArray request;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&] { request += peer->readAll(); });
    });

    SecretStore::install(std::make_unique<FakeSecretStore>());
    QFile id(home.path() + "/machine-id");
    if (id.open(QIODevice::WriteOnly))
        id.write("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    id.close();
    MachineId::setSourcePathsForTesting({ id.fileName() });
    qputenv("TalvonBackendURL", QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()).toUtf8());
    AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));

    MeetingChatSheet sheet({ QStringLiteral("bench"), QStringLiteral("Планёрка"), QString(), std::nullopt, {} });
    sheet.resize(640, 640);
    sheet.show();

    auto waitFor = [](const std::function<bool()> &ready, int ms) {
        QDeadlineTimer deadline(ms);
        while (!ready()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    };

    sheet.send(QStringLiteral("Расскажи подробно, о чём договорились"));
    if (!waitFor([&] { return request.contains("\r\n\r\n") && request.endsWith("}"); }, 10000)) {
        std::fprintf(stderr, "no request arrived\n");
        return 1;
    }
    peer->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    peer->flush();

    MeetingChatBubbleView *bubble = sheet.bubbleView(1);
    QString marker;
    QElapsedTimer clock;
    double shownAt = -1;
    double cpuAtWrite = 0;
    double cpuAtShown = 0;
    app.after = [&](QObject *receiver, QEvent::Type type) {
        if (type != QEvent::UpdateRequest
            || (receiver != static_cast<QObject *>(sheet.windowHandle()) && receiver != &sheet))
            return;
        if (shownAt < 0 && bubble && bubble->text().endsWith(marker)) {
            shownAt = clock.nsecsElapsed() / 1e6;
            cpuAtShown = threadCpuMs();
        }
    };

    // When the chunk's text reached the bubble, before any drawing.
    double appliedAt = -1;
    QObject::connect(bubble->textView()->document(), &QTextDocument::contentsChanged, [&] {
        if (appliedAt < 0 && bubble->text().endsWith(marker))
            appliedAt = clock.nsecsElapsed() / 1e6;
    });
    std::vector<double> ms;
    std::vector<double> applied;
    std::vector<double> cpu;
    for (int i = 0; i < chunks; ++i) {
        marker = QStringLiteral("‹%1›").arg(i);
        const QString delta = QStringLiteral("Фрагмент ответа про сроки, задачи и ответственных, номер ") + marker;
        shownAt = -1;
        appliedAt = -1;
        clock.start();
        cpuAtWrite = threadCpuMs();
        peer->write(httpChunk(chunkBlock(delta)));
        peer->flush();
        if (!waitFor([&] { return shownAt >= 0; }, 5000)) {
            std::fprintf(stderr, "chunk %d never reached the screen\n", i);
            return 1;
        }
        ms.push_back(shownAt);
        applied.push_back(appliedAt);
        cpu.push_back(cpuAtShown - cpuAtWrite);
        const QDeadlineTimer pause(15);
        while (!pause.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    peer->write(httpChunk("event: done\ndata: {}\n\n") + "0\r\n\r\n");
    peer->flush();
    waitFor([&] { return !sheet.isStreaming(); }, 5000);

    // The first chunk also creates the bubble's text view; it is not what a
    // streaming answer costs.
    std::vector<double> steady(ms.begin() + 1, ms.end());
    std::vector<double> tail(ms.end() - 50, ms.end());
    std::vector<double> reached(applied.begin() + 1, applied.end());
    std::printf("chat chunk to screen, %d chunks, answer %lld chars: median %.2f ms, p95 %.2f ms, max %.2f ms; "
                "last 50: median %.2f ms, p95 %.2f ms (target <= 16 ms)\n",
        chunks, qlonglong(sheet.messages().last().text.size()), percentile(steady, 0.5), percentile(steady, 0.95),
        *std::max_element(steady.begin(), steady.end()), percentile(tail, 0.5), percentile(tail, 0.95));
    std::printf("  of which to the text in the bubble (before drawing): median %.2f ms, p95 %.2f ms\n",
        percentile(reached, 0.5), percentile(reached, 0.95));
    std::vector<double> work(cpu.begin() + 1, cpu.end());
    std::printf("  main-thread CPU time per chunk (work, without waiting for a core): median %.2f ms, p95 %.2f ms, "
                "max %.2f ms\n",
        percentile(work, 0.5), percentile(work, 0.95), *std::max_element(work.begin(), work.end()));
    return 0;
}
