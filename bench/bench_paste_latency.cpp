// Time from a dictated chunk arriving (TextInjector::pasteIncremental) to its
// paste keystroke having been sent through XTest, into a text field of another
// X11 client; then the same for the first chunk while the target program holds
// a 3840x2160 picture on the clipboard (encoded on request, as image editors
// and screenshot tools do), with how long the calls held this thread and
// whether the picture came back: once as a dictation does it (the clipboard's
// save begins when recording starts, the first chunk arrives --speak-ms later)
// and once with no save begun ahead. Needs an X display with XTEST and a
// window manager, e.g.
//   scripts/with-test-env.sh build/bench/bench_paste_latency [--runs N] [--speak-ms MS] [--target PATH]
// PATH defaults to the test helper build/tests/fakes/paste_target_window.
#include "Core/Paste/TextInjector.h"
#include "Platform/Input/KeySynthesizer.h"
#include "Platform/Input/XTestKeySynthesizer.h"
#include "Platform/Windows/Clipboard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The real keystroke sender, noting when each keystroke has gone out.
class TimedKeys : public KeySynthesizer
{
public:
    QString unavailableReason() override { return m_inner.unavailableReason(); }
    bool userModifiersDown() override { return m_inner.userModifiersDown(); }
    void sendPaste() override
    {
        m_inner.sendPaste();
        sentAt = Clock::now();
        ++sent;
    }
    Clock::time_point sentAt;
    int sent = 0;

private:
    XTestKeySynthesizer m_inner;
};

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

QByteArray readLine(QProcess &process, QByteArray &buffer, int timeoutMs)
{
    spinUntil(
        [&] {
            buffer += process.readAllStandardOutput();
            return buffer.contains('\n');
        },
        timeoutMs);
    const int end = int(buffer.indexOf('\n'));
    if (end < 0)
        return QByteArray();
    const QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    return line;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 40;
    int speakMs = 2500;
    QString target = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/fakes/paste_target_window");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs"))
            runs = qMax(20, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--speak-ms"))
            speakMs = qMax(0, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--target"))
            target = args[i + 1];
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs an X11 display (run under scripts/with-test-env.sh)\n");
        return 2;
    }
    if (!QFileInfo(target).isExecutable()) {
        std::fprintf(
            stderr, "target window program not found: %s (build the tests or pass --target)\n", qPrintable(target));
        return 2;
    }

    auto ownedKeys = std::make_unique<TimedKeys>();
    TimedKeys *keys = ownedKeys.get();
    KeySynthesizer::install(std::move(ownedKeys));
    if (!keys->unavailableReason().isEmpty()) {
        std::fprintf(stderr, "no keystrokes: %s\n", qPrintable(keys->unavailableReason()));
        return 2;
    }

    QProcess window;
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(target, { QStringLiteral("--class"), QStringLiteral("BenchTarget") });
    QByteArray buffer;
    if (readLine(window, buffer, 30000) != "READY") {
        std::fprintf(stderr, "the target window did not get the focus\n");
        return 2;
    }

    std::vector<double> toKeystroke, toRead;
    QString expected;
    TextInjector::startIncrementalSession();
    for (int i = 0; i < runs; ++i) {
        const QString chunk = QStringLiteral("слово%1 ").arg(i);
        expected += chunk;
        const int before = keys->sent;
        const auto arrived = Clock::now();
        TextInjector::pasteIncremental(chunk);
        if (!spinUntil([&] { return keys->sent > before; }, 5000)) {
            std::fprintf(stderr, "chunk %d was not sent\n", i);
            return 1;
        }
        toKeystroke.push_back(std::chrono::duration<double, std::milli>(keys->sentAt - arrived).count());
        // Chunks come from the network some tens of milliseconds apart; the
        // next one is timed once the target has taken this one.
        if (spinUntil([] { return Clipboard::shared().ourTextRead(); }, 5000))
            toRead.push_back(std::chrono::duration<double, std::milli>(Clock::now() - arrived).count());
        QElapsedTimer gap;
        gap.start();
        spinUntil([&] { return gap.elapsed() >= 20; }, 1000);
    }
    TextInjector::finishIncrementalSession();
    spinUntil([] { return TextInjector::isIdle(); }, 10000);

    window.write("text\n");
    const QByteArray reply = readLine(window, buffer, 10000);
    const bool landed
        = reply.startsWith("TEXT ") && QString::fromUtf8(QByteArray::fromBase64(reply.mid(5))) == expected;

    // A large picture on the clipboard.
    struct ImageCase
    {
        std::vector<double> firstChunk, callMs;
        int back = 0;
    };
    const int imageRuns = 5;
    const auto imageCase = [&](bool ahead, ImageCase &out) {
        for (int i = 0; i < imageRuns; ++i) {
            window.write("setimage 3840 2160\n");
            if (readLine(window, buffer, 30000) != "OK") {
                std::fprintf(stderr, "the target did not take the picture\n");
                return false;
            }
            double heldMs = 0;
            if (ahead) {
                // Recording starts; the user speaks; the first text arrives.
                const auto start = Clock::now();
                TextInjector::prepare();
                heldMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                QElapsedTimer speaking;
                speaking.start();
                spinUntil([&] { return speaking.elapsed() >= speakMs; }, speakMs + 1000);
            }
            const int before = keys->sent;
            const auto arrived = Clock::now();
            TextInjector::startIncrementalSession();
            TextInjector::pasteIncremental(QStringLiteral("картинка "));
            out.callMs.push_back(
                std::max(heldMs, std::chrono::duration<double, std::milli>(Clock::now() - arrived).count()));
            if (!spinUntil([&] { return keys->sent > before; }, 10000)) {
                std::fprintf(stderr, "the chunk over a picture was not sent\n");
                return false;
            }
            out.firstChunk.push_back(std::chrono::duration<double, std::milli>(keys->sentAt - arrived).count());
            spinUntil([] { return Clipboard::shared().ourTextRead(); }, 5000);
            TextInjector::finishIncrementalSession();
            spinUntil([] { return TextInjector::isIdle(); }, 10000);
            // The target may not have seen the restore's ownership notice yet, and
            // then asks with an older time, which the owner refuses; ask again.
            QByteArray image;
            for (int attempt = 0; attempt < 5 && !image.startsWith("IMAGE 3840 2160 "); ++attempt) {
                if (attempt > 0) {
                    QElapsedTimer pause;
                    pause.start();
                    spinUntil([&] { return pause.elapsed() >= 100; }, 1000);
                }
                window.write("getimage 10 10\n");
                image = readLine(window, buffer, 30000);
            }
            if (image.startsWith("IMAGE 3840 2160 "))
                ++out.back;
            else
                std::fprintf(stderr, "run %d: the picture did not come back (%s)\n", i, image.constData());
        }
        return true;
    };
    ImageCase prepared, unprepared;
    if (!imageCase(true, prepared) || !imageCase(false, unprepared))
        return 1;
    window.write("quit\n");
    window.waitForFinished(5000);

    std::printf("paste latency (chunk arrival -> paste keystroke sent): median_ms=%.3f, p90_ms=%.3f, max_ms=%.3f, "
                "runs=%d, cores=%d\n",
        percentile(toKeystroke, 0.5), percentile(toKeystroke, 0.9), percentile(toKeystroke, 1.0), runs,
        QThread::idealThreadCount());
    if (!toRead.empty())
        std::printf("target fetched the text after: median_ms=%.3f, p90_ms=%.3f, runs=%zu\n", percentile(toRead, 0.5),
            percentile(toRead, 0.9), toRead.size());
    std::printf("all chunks landed in the target: %s\n", landed ? "yes" : "no");
    std::printf("3840x2160 picture on the clipboard, saved from the recording's start (first chunk %d ms later): "
                "first chunk median_ms=%.1f, max_ms=%.1f (target 50); calls held this thread max_ms=%.1f; "
                "picture back %d/%d\n",
        speakMs, percentile(prepared.firstChunk, 0.5), percentile(prepared.firstChunk, 1.0),
        percentile(prepared.callMs, 1.0), prepared.back, imageRuns);
    std::printf("3840x2160 picture on the clipboard, no save begun ahead: first chunk median_ms=%.1f, max_ms=%.1f; "
                "calls held this thread max_ms=%.1f; picture back %d/%d\n",
        percentile(unprepared.firstChunk, 0.5), percentile(unprepared.firstChunk, 1.0),
        percentile(unprepared.callMs, 1.0), unprepared.back, imageRuns);
    return landed && prepared.back == imageRuns && unprepared.back == imageRuns ? 0 : 1;
}
