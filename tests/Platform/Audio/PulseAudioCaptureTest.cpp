// The capture on the test environment's sound server. Its microphone is fed by
// a player with 10 ms latency, so the server delivers it in pieces of a few ms,
// as it does while a call application reads the same microphone.
#include "Platform/Audio/PulseAudioCapture.h"
#include "TestSupport.h"

#include <QElapsedTimer>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// When each piece arrived (ms since the stream opened) and how long it was.
struct Deliveries
{
    std::mutex lock;
    QElapsedTimer clock;
    std::vector<qint64> at;
    std::vector<int> frames;

    AudioCapture::StreamCallbacks callbacks()
    {
        clock.start();
        AudioCapture::StreamCallbacks c;
        c.onData = [this](const float *, int count) {
            std::lock_guard held(lock);
            at.push_back(clock.elapsed());
            frames.push_back(count);
        };
        return c;
    }

    // Wakeups that brought pieces after `fromMs` (pieces less than 10 ms apart
    // came with one), the longest and shortest gap between them, and the frames.
    void since(qint64 fromMs, int &count, qint64 &shortestGap, qint64 &longestGap, qint64 &totalFrames)
    {
        std::lock_guard held(lock);
        count = 0;
        shortestGap = 1 << 30;
        longestGap = 0;
        totalFrames = 0;
        qint64 lastWake = -1;
        for (size_t i = 0; i < at.size(); ++i) {
            if (at[i] < fromMs)
                continue;
            totalFrames += frames[i];
            if (lastWake >= 0 && at[i] - lastWake < 10)
                continue;
            if (lastWake >= 0) {
                shortestGap = std::min(shortestGap, at[i] - lastWake);
                longestGap = std::max(longestGap, at[i] - lastWake);
            }
            ++count;
            lastWake = at[i];
        }
    }
};

AudioCapture::StreamRequest request(int batchMs)
{
    AudioCapture::StreamRequest r;
    r.sourceName = QStringLiteral("mic");
    r.sampleRate = 16000;
    r.channels = 1;
    r.fragmentMs = 20;
    r.batchMs = batchMs;
    return r;
}

} // namespace

class PulseAudioCaptureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment's sound server (scripts/with-test-env.sh)");
    }

    // A call's stream lets its audio wait: it comes in few large pieces, and
    // none of it is lost. A dictation's stream opened meanwhile gets its audio
    // at once again, and so does the call's.
    void batchedStreamWakesSeldomUntilAQuickOneJoins()
    {
        PulseAudioCapture capture;
        QVERIFY(capture.connectServer());
        Deliveries call;
        auto callStream = capture.openStream(request(150), call.callbacks());
        QTest::qWait(2500);
        int count = 0;
        qint64 shortest = 0, longest = 0, frames = 0;
        call.since(500, count, shortest, longest, frames);
        QVERIFY2(count >= 8 && count <= 20, qPrintable(QString::number(count)));
        QVERIFY2(shortest >= 100, qPrintable(QString::number(shortest)));
        QVERIFY2(longest < 400, qPrintable(QString::number(longest)));
        // About 2 s of audio in those pieces: the wait loses nothing.
        QVERIFY2(frames > 16000 * 17 / 10, qPrintable(QString::number(frames)));

        Deliveries dictation;
        const qint64 joinedAt = call.clock.elapsed();
        auto quickStream = capture.openStream(request(0), dictation.callbacks());
        QTest::qWait(1000);
        dictation.since(200, count, shortest, longest, frames);
        QVERIFY2(count >= 30, qPrintable(QString::number(count)));
        QVERIFY2(longest < 100, qPrintable(QString::number(longest)));
        call.since(joinedAt + 200, count, shortest, longest, frames);
        QVERIFY2(count >= 30, qPrintable(QString::number(count)));

        // The quick one gone, the call's stream rests again.
        quickStream->stop();
        const qint64 leftAt = call.clock.elapsed();
        QTest::qWait(1500);
        call.since(leftAt + 300, count, shortest, longest, frames);
        QVERIFY2(count <= 12 && shortest >= 100, qPrintable(QStringLiteral("%1 %2").arg(count).arg(shortest)));
        callStream->stop();
    }
};

TALVONA_TEST_MAIN(PulseAudioCaptureTest)
#include "PulseAudioCaptureTest.moc"
