// Time from AudioRecorder::start() to the first captured audio frame, with a
// prewarmed recorder, on the sound server of the environment (run it inside
// scripts/with-test-env.sh, or on a desktop with a microphone).
//   bench_recorder_start [runs]
#include "Core/Audio/AudioRecorder.h"
#include "Platform/Audio/PulseAudioCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Passes everything to the real capture and notes when the first audio of
// each stream reaches the recorder.
class TimingCapture : public AudioCapture
{
public:
    std::atomic<long long> firstFrameNs { -1 };

    void prewarm() override { m_real.prewarm(); }
    bool connectServer(QString *why) override { return m_real.connectServer(why); }
    QList<AudioSource> sources() override { return m_real.sources(); }
    QString defaultSourceName() override { return m_real.defaultSourceName(); }
    std::unique_ptr<AudioCaptureStream> openStream(const StreamRequest &request, StreamCallbacks callbacks) override
    {
        firstFrameNs = -1;
        auto inner = std::move(callbacks.onData);
        callbacks.onData = [this, inner](const float *data, int frames) {
            long long expected = -1;
            firstFrameNs.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
            inner(data, frames);
        };
        return m_real.openStream(request, std::move(callbacks));
    }

private:
    PulseAudioCapture m_real;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 25;

    // The test environment's virtual microphone hangs off a null sink, which
    // renders nothing while nothing plays into it; low-latency silence makes it
    // deliver like a microphone does.
    QTemporaryDir media;
    QProcess feeder;
    if (!qEnvironmentVariableIsEmpty("TALVONA_TEST_ENV")) {
        const QString silence = media.filePath(QStringLiteral("silence.wav"));
        QProcess::execute(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                QStringLiteral("1"), silence, QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("600") });
        feeder.start(QStringLiteral("paplay"),
            { QStringLiteral("--latency-msec=10"), QStringLiteral("-d"), QStringLiteral("micsink"), silence });
        feeder.waitForStarted();
    }

    TimingCapture capture;
    AudioRecorder recorder(&capture);
    recorder.prewarm();
    if (!capture.connectServer(nullptr)) {
        std::fprintf(stderr, "no sound server\n");
        return 1;
    }

    auto once = [&](double *startCallMs) -> double {
        const auto t0 = Clock::now();
        const QString path = recorder.start();
        const auto t1 = Clock::now();
        while (capture.firstFrameNs.load() < 0 && Clock::now() - t0 < std::chrono::seconds(5))
            QThread::usleep(200);
        const long long first = capture.firstFrameNs.load();
        QThread::msleep(100);
        recorder.stop();
        QFile::remove(path);
        if (startCallMs)
            *startCallMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (first < 0)
            return -1;
        return double(first - t0.time_since_epoch().count()) / 1e6;
    };

    // One recording first: a virtual source's very first audio takes about a
    // second to come (its null sink still runs at its idle latency); a real
    // microphone has no such delay. It is reported, not counted.
    double warmupStartMs = 0;
    const double warmup = once(&warmupStartMs);

    std::vector<double> firstFrame;
    std::vector<double> startCall;
    for (int i = 0; i < runs; ++i) {
        QThread::msleep(150);
        double callMs = 0;
        const double ms = once(&callMs);
        if (ms < 0) {
            std::fprintf(stderr, "run %d: no audio within 5 s\n", i + 1);
            continue;
        }
        firstFrame.push_back(ms);
        startCall.push_back(callMs);
    }
    feeder.kill();
    feeder.waitForFinished(3000);
    if (firstFrame.empty()) {
        std::fprintf(stderr, "no audio arrived\n");
        return 1;
    }

    const int cores = QThread::idealThreadCount();
    std::printf("recorder start to first captured frame (prewarmed): median_ms=%.2f, p90_ms=%.2f, min_ms=%.2f, "
                "max_ms=%.2f, runs=%zu, cores=%d\n",
        median(firstFrame), percentile(firstFrame, 0.9), *std::min_element(firstFrame.begin(), firstFrame.end()),
        *std::max_element(firstFrame.begin(), firstFrame.end()), firstFrame.size(), cores);
    std::printf("start() call itself: median_ms=%.2f, max_ms=%.2f, runs=%zu\n", median(startCall),
        *std::max_element(startCall.begin(), startCall.end()), startCall.size());
    std::printf("first recording after prewarm (not counted): first_frame_ms=%.2f, start_call_ms=%.2f\n", warmup,
        warmupStartMs);
    return 0;
}
