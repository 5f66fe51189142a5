// Figures of the meeting recorder:
//  1. CPU share of one core of this process while recording a call on the
//     sound server of the environment (run inside scripts/with-test-env.sh;
//     a tone plays into the speakers and silence into the microphone);
//  2. memory growth over a simulated 30-minute call fed through a scripted
//     capture 50 times faster than real time;
//  3. the offset between the channels after 30 minutes of two sources whose
//     clocks drift apart (simulated, 20 ms deliveries with jitter).
//   bench_meeting_recorder [seconds of real recording, default 20] [cpu]
#include "FakeAudioCapture.h"
#include "Features/Meetings/Capture/MeetingRecorder.h"
#include "Features/Meetings/Capture/StereoPairer.h"
#include "Platform/Audio/AudioCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// Adds user and system time of the whole process, each as whole seconds plus microseconds; for
// example 1 s 200000 µs user and 0 s 300000 µs system gives 1.5 s.
double cpuSeconds()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The second field of statm is the resident size in pages. At a 4096-byte page, 25600 pages come
// out as 100 MiB. Returns 0 when the file can't be read or has fewer than two fields.
double rssMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// CPU seconds used so far by each thread of this process, by thread id.
std::map<QString, std::pair<QString, double>> threadCpu()
{
    std::map<QString, std::pair<QString, double>> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    // Each thread has its own directory under /proc/self/task, named by its thread id.
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // The thread name sits in parentheses and may itself hold spaces or parentheses, so the
        // last ')' marks its end.
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        // Skipping ") " leaves the state as fields[0], so fields[11] and fields[12] are utime and
        // stime in clock ticks. At 100 ticks per second, 250 ticks become 2.5 s.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || fields.size() < 13)
            continue;
        out[tid] = { QString::fromUtf8(stat.mid(open + 1, close - open - 1)),
            (fields[11].toDouble() + fields[12].toDouble()) / tick };
    }
    return out;
}

// Runs this thread's event loop for `ms`, asleep between events like the
// program's interface thread (no polling of its own to count against the recorder).
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void cpuWhileRecording(const QTemporaryDir &dir, int seconds)
{
    QString why;
    if (!AudioCapture::shared().connectServer(&why)) {
        std::printf("cpu: skipped, no sound server (%s)\n", qPrintable(why));
        return;
    }
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    // The tone lasts `seconds + 10`, longer than the one-second warm-up, the measured window and
    // the stop together, so the speakers are never silent while the recorder is timed.
    QProcess::execute(QStringLiteral("sox"),
        { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
            QStringLiteral("2"), tone, QStringLiteral("synth"), QString::number(seconds + 10), QStringLiteral("sine"),
            QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5") });
    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("-d"), QStringLiteral("speakers"), tone });
    MeetingRecorder rec;
    const QString file = dir.filePath(QStringLiteral("cpu.m4a"));
    // Blocks until recording has started, so the warm-up below begins with the capture already
    // running.
    QCoro::waitFor(rec.start(file));
    // One second passes before the baselines are taken, so the cost of starting up is left out of
    // the figure.
    pump(1000);
    const double cpu0 = cpuSeconds();
    const auto threads0 = threadCpu();
    const auto t0 = Clock::now();
    pump(seconds * 1000);
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    // A thread absent from the baseline counts from zero, and threads that used no time are not
    // printed. For example, 0.4 s over a 20 s window prints as 2 % of one core.
    for (const auto &[tid, entry] : threadCpu()) {
        const auto before = threads0.find(tid);
        const double used = entry.second - (before == threads0.end() ? 0.0 : before->second.second);
        if (used > 0)
            std::printf("cpu:   thread %s (%s): %.2f %% of one core\n", qPrintable(entry.first), qPrintable(tid),
                100.0 * used / wall);
    }
    // Stopping is timed outside the CPU window, so finishing the file does not count against the
    // recording figure.
    const auto s0 = Clock::now();
    QCoro::waitFor(rec.stop());
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    // The player is killed only after the recorder has stopped, so playback covers the whole
    // recording.
    player.kill();
    player.waitForFinished();
    std::printf("cpu: recording a call for %.0f s used %.2f s of CPU: %.2f %% of one core (target <= 2 %%); "
                "stop took %.0f ms\n",
        wall, cpu, 100.0 * cpu / wall, stopMs);
}

void memoryOverLongCall(const QTemporaryDir &dir)
{
    FakeAudioCapture fake;
    // The monitor source is given 48 kHz and two channels, unlike the microphone.
    fake.sourceList = { FakeAudioCapture::source(QStringLiteral("mic")),
        FakeAudioCapture::source(QStringLiteral("speakers.monitor"), 48000, 2, true) };
    fake.defaultSource = QStringLiteral("mic");
    fake.defaultSink = QStringLiteral("speakers");
    // Static so the capture-less lambda can read it. The recorder's clock moves only when the feed
    // loop advances it, so its timestamps follow the audio fed rather than the wall clock.
    static std::atomic<int64_t> now { 0 };
    MeetingRecorder::Options options;
    options.capture = &fake;
    options.clockNs = [] { return now.load(); };
    MeetingRecorder rec(options);
    const QString file = dir.filePath(QStringLiteral("long.m4a"));
    QCoro::waitFor(rec.start(file));

    // 320 frames at the 16 kHz used to build the tones below are 20 ms.
    constexpr int kBlock = 320; // 20 ms
    constexpr int kMinutes = 30;
    std::vector<float> mic(kBlock), sys(kBlock);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    int64_t frame = 0;
    double rssAtOneMinute = 0;
    double peak = 0;
    const auto t0 = Clock::now();
    // 30 × 60 × 50 = 90,000 blocks of 20 ms, that is 30 minutes.
    for (int block = 0; block < kMinutes * 60 * 50; ++block) {
        for (int i = 0; i < kBlock; ++i, ++frame) {
            // A 220 Hz tone on the microphone and an 880 Hz tone on the system side keep the two
            // channels distinct. Noise with σ 0.05 keeps either from being pure tone.
            mic[size_t(i)] = 0.2f * float(std::sin(2 * M_PI * 220 * double(frame) / 16000)) + noise(rng);
            sys[size_t(i)] = 0.2f * float(std::sin(2 * M_PI * 880 * double(frame) / 16000)) + noise(rng);
        }
        // The fake clock moves 20 ms (20,000,000 ns) before each pair of deliveries, matching the
        // block length.
        now += 20000000;
        fake.deliverTo(QStringLiteral("mic"), mic.data(), kBlock);
        fake.deliverTo(QStringLiteral("speakers.monitor"), sys.data(), kBlock);
        if (block % 50 == 49) { // one second of audio every 20 ms: 50 times real time
            pump(20);
            const double rss = rssMiB();
            peak = std::max(peak, rss);
            // Block 2999 ends the first minute; its resident size is the baseline for the growth
            // figure.
            if (block == 60 * 50 - 1)
                rssAtOneMinute = rss;
        }
    }
    // Read before stopping, so memory used by the stop and remux is not counted.
    const double rssAtEnd = rssMiB();
    const double feedSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const auto s0 = Clock::now();
    QCoro::waitFor(rec.stop());
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - s0).count();
    std::printf("memory: %d min of a call fed in %.0f s: resident %.1f MiB after 1 min, %.1f MiB after %d min "
                "(growth %+.1f MiB, peak %.1f MiB; target flat); file %.1f MiB; stop and remux %.0f ms\n",
        kMinutes, feedSeconds, rssAtOneMinute, rssAtEnd, kMinutes, rssAtEnd - rssAtOneMinute, peak,
        double(QFileInfo(file).size()) / (1024.0 * 1024.0), stopMs);
}

// Deliveries of `blockMs` each, the second side's out of phase with the first's.
void offsetAfterLongCall(double micPpm, double sysPpm, int blockMs)
{
    constexpr int kRate = 16000;
    constexpr double kMinutes = 30;
    StereoPairer pairer;
    pairer.begin(0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(0.0, 8.0); // ms of scheduling delay
    struct Side
    {
        double ppm;
        double nextMs;
        double capturedMs = 0;
    } sides[2] = { { micPpm, double(blockMs), 0.0 }, { sysPpm, blockMs * 1.55, blockMs * 0.55 } };
    // 16 frames per ms: 320 frames for 20 ms blocks, 2400 for 150 ms.
    const int blockFrames = kRate / 1000 * blockMs;
    std::vector<float> out;
    std::vector<float> block(size_t(blockFrames), 0.0f);
    double worst = 0, worstLastMinute = 0, last = 0;
    const double endMs = kMinutes * 60000;
    while (sides[0].nextMs < endMs || sides[1].nextMs < endMs) {
        // The side due first delivers next, and ties go to side 0, so deliveries reach the pairer
        // in time order.
        const int k = sides[0].nextMs <= sides[1].nextMs ? 0 : 1;
        Side &sd = sides[k];
        // Reference milliseconds per sample on this side's clock. At +50 ppm it is about 0.062497
        // ms instead of 0.0625, so a fast clock yields more samples per real second.
        const double step = 1000.0 / (kRate * (1 + sd.ppm * 1e-6));
        for (float &x : block) {
            // Each sample stores its own capture time. The difference between the two channels of
            // one output frame is therefore their misalignment in time.
            x = float(sd.capturedMs / 1000.0 + 1.0); // seconds since the start, +1 to tell from silence
            sd.capturedMs += step;
        }
        // The stamp is the delivery time plus 0–8 ms of jitter, in nanoseconds.
        pairer.push(StereoPairer::Side(k), block.data(), blockFrames, int64_t((sd.nextMs + jitter(rng)) * 1e6));
        const int64_t t = int64_t(sd.nextMs * 1e6);
        // The next delivery comes after one block on this side's clock, for example 320 × 0.062497
        // ≈ 19.999 ms at +50 ppm.
        sd.nextMs += blockFrames * step;
        out.clear();
        pairer.take(out, t, false);
        // Output is interleaved pairs. A frame with a zero on either side is inserted silence and
        // is skipped, which is why the stored values start at 1.
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            if (out[i] == 0 || out[i + 1] == 0)
                continue;
            // Seconds apart × 1000 gives milliseconds.
            const double offset = std::abs(double(out[i]) - double(out[i + 1])) * 1000.0;
            worst = std::max(worst, offset);
            last = offset;
            // Only frames taken after the 29-minute mark count toward the last-minute figure.
            if (t > int64_t((endMs - 60000) * 1e6))
                worstLastMinute = std::max(worstLastMinute, offset);
        }
    }
    const StereoPairer::Stats &st = pairer.stats();
    // Pairing by count alone drifts by the ppm difference times the duration. For +50/−50 that is
    // 100 ppm × 1,800,000 ms = 180 ms; for 200/0 it is 360 ms.
    std::printf("offset: %d ms deliveries, clocks %+.0f/%+.0f ppm for %.0f min: channels apart %.1f ms at the end, at "
                "most %.1f ms in "
                "the last minute, %.1f ms overall (target <= 20 ms; pairing by count alone: %.0f ms); silence "
                "inserted %lld/%lld, dropped %lld/%lld frames\n",
        blockMs, micPpm, sysPpm, kMinutes, last, worstLastMinute, worst,
        std::abs(micPpm - sysPpm) * 1e-6 * kMinutes * 60000, static_cast<long long>(st.padded[0]),
        static_cast<long long>(st.padded[1]), static_cast<long long>(st.dropped[0]),
        static_cast<long long>(st.dropped[1]));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The real recording lasts at least 5 s and defaults to 20 s.
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 20;
    QTemporaryDir dir;
    // "cpu": only the recording on the sound server.
    const bool cpuOnly = argc > 2 && QByteArray(argv[2]) == "cpu";
    if (!cpuOnly) {
        // 20 ms: the sources as they used to be read; 150 ms: as a call reads them now.
        for (int blockMs : { 20, 150 }) {
            // Opposite drifts of ±50 ppm and a single clock off by 200 ppm are tried at each block
            // size.
            offsetAfterLongCall(50, -50, blockMs);
            offsetAfterLongCall(200, 0, blockMs);
        }
        memoryOverLongCall(dir);
    }
    // Runs in both modes; the CPU figure is skipped only when no sound server answers.
    cpuWhileRecording(dir, seconds);
    return 0;
}
