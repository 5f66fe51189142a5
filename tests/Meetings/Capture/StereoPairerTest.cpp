// The pairing of the microphone and the system audio, on a clock the test
// drives: counts, silence for a quiet side, the end of a recording, overflow
// and two sides whose clocks drift.
#include "Features/Meetings/Capture/StereoPairer.h"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000;
constexpr int kRate = 16000;

std::vector<float> ramp(int frames, float start)
{
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[size_t(i)] = start + float(i);
    return v;
}

struct Split
{
    std::vector<float> mic;
    std::vector<float> sys;
};

Split split(const std::vector<float> &interleaved)
{
    Split s;
    for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
        s.mic.push_back(interleaved[i]);
        s.sys.push_back(interleaved[i + 1]);
    }
    return s;
}

} // namespace

class StereoPairerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both sides delivered at the same moment: what both hold is written,
    // the surplus waits; the final pass writes all, the shorter side padded.
    void countsAndFinalPass_data()
    {
        QTest::addColumn<int>("micFrames");
        QTest::addColumn<int>("sysFrames");
        QTest::addColumn<bool>("final");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("micLeft");
        QTest::addColumn<int>("sysLeft");
        QTest::newRow("equal blocks") << 1600 << 1600 << false << 1600 << 0 << 0;
        QTest::newRow("microphone surplus waits") << 2000 << 1200 << false << 1200 << 800 << 0;
        QTest::newRow("system surplus waits") << 400 << 1000 << false << 400 << 0 << 600;
        QTest::newRow("final pads the shorter side") << 2000 << 1200 << true << 2000 << 0 << 0;
        QTest::newRow("final writes a lone 0.3 s tail") << 4800 << 0 << true << 4800 << 0 << 0;
        QTest::newRow("nothing at all") << 0 << 0 << true << 0 << 0 << 0;
    }
    void countsAndFinalPass()
    {
        QFETCH(int, micFrames);
        QFETCH(int, sysFrames);
        QFETCH(bool, final);
        QFETCH(int, written);
        QFETCH(int, micLeft);
        QFETCH(int, sysLeft);
        StereoPairer pairer;
        pairer.begin(0);
        // Each side arrives as captured since the start: no lead to fill.
        const auto arrival = [](int frames) { return int64_t(frames) * 1000 * kMs / kRate; };
        const int64_t t = arrival(std::max(micFrames, sysFrames));
        const auto mic = ramp(micFrames, 1);
        const auto sys = ramp(sysFrames, -100000);
        pairer.push(StereoPairer::Mic, mic.data(), micFrames, arrival(micFrames));
        pairer.push(StereoPairer::System, sys.data(), sysFrames, arrival(sysFrames));
        std::vector<float> out;
        QCOMPARE(pairer.take(out, t, final), written);
        QCOMPARE(pairer.buffered(StereoPairer::Mic), micLeft);
        QCOMPARE(pairer.buffered(StereoPairer::System), sysLeft);
        const Split s = split(out);
        // Samples keep their order; padding is silence after the real ones.
        for (int i = 0; i < written; ++i) {
            QCOMPARE(s.mic[size_t(i)], i < micFrames ? float(1 + i) : 0.0f);
            QCOMPARE(s.sys[size_t(i)], i < sysFrames ? float(-100000 + i) : 0.0f);
        }
    }

    // A side that delivers nothing holds the other back for half a second,
    // then is written as silence; once it delivers again its samples land
    // where the clock says, with silence before them.
    void quietSideIsWrittenAsSilence()
    {
        StereoPairer pairer;
        pairer.begin(0);
        std::vector<float> out;
        const auto block = ramp(320, 1); // 20 ms
        int64_t t = 0;
        for (int i = 0; i < 20; ++i) { // 0.4 s of microphone only
            t += 20 * kMs;
            pairer.push(StereoPairer::Mic, block.data(), 320, t);
            pairer.take(out, t, false);
        }
        QCOMPARE(out.size(), size_t(0));
        for (int i = 0; i < 30; ++i) { // up to 1.0 s
            t += 20 * kMs;
            pairer.push(StereoPairer::Mic, block.data(), 320, t);
            pairer.take(out, t, false);
        }
        Split s = split(out);
        QVERIFY(s.mic.size() >= size_t(kRate / 2));
        QVERIFY(std::all_of(s.sys.begin(), s.sys.end(), [](float x) { return x == 0.0f; }));
        // The system side starts at 1.02 s with 20 ms: its first sample lands at 1.0 s.
        const auto sysBlock = ramp(320, 50000);
        for (int i = 0; i < 10; ++i) {
            t += 20 * kMs;
            pairer.push(StereoPairer::Mic, block.data(), 320, t);
            pairer.push(StereoPairer::System, sysBlock.data(), 320, t);
            pairer.take(out, t, false);
        }
        s = split(out);
        const auto first = std::find(s.sys.begin(), s.sys.end(), 50000.0f);
        QVERIFY(first != s.sys.end());
        const int64_t at = first - s.sys.begin();
        QVERIFY2(std::llabs(at - kRate) <= 160, qPrintable(QString::number(at)));
    }

    // A side whose source is gone counts as silent at once.
    void endedSideIsSilentAtOnce()
    {
        StereoPairer pairer;
        pairer.begin(0);
        const auto block = ramp(320, 1);
        std::vector<float> out;
        pairer.push(StereoPairer::Mic, block.data(), 320, 20 * kMs);
        pairer.push(StereoPairer::System, block.data(), 320, 20 * kMs);
        pairer.end(StereoPairer::System);
        pairer.push(StereoPairer::Mic, block.data(), 320, 40 * kMs);
        pairer.push(StereoPairer::System, block.data(), 320, 40 * kMs); // ignored: gone
        QCOMPARE(pairer.take(out, 40 * kMs, false), 640);
        const Split s = split(out);
        QCOMPARE(s.sys[320], 0.0f);
        QCOMPARE(s.mic[320], 1.0f);
    }

    // A writer that stops draining: each side keeps at most 5 s and the
    // positions skipped are the same on both channels.
    void overflowSkipsBothChannelsAlike()
    {
        StereoPairer pairer;
        pairer.begin(0);
        int64_t t = 0;
        float next = 1;
        for (int i = 0; i < 350; ++i) { // 7 s, never taken
            t += 20 * kMs;
            const auto block = ramp(320, next);
            next += 320;
            pairer.push(StereoPairer::Mic, block.data(), 320, t);
            pairer.push(StereoPairer::System, block.data(), 320, t);
        }
        QVERIFY(pairer.buffered(StereoPairer::Mic) <= 80000);
        QVERIFY(pairer.buffered(StereoPairer::System) <= 80000);
        QVERIFY(pairer.stats().skipped >= 2 * kRate - 320);
        std::vector<float> out;
        pairer.take(out, t, true);
        const Split s = split(out);
        QCOMPARE(s.mic, s.sys); // still frame for frame
        QCOMPARE(s.mic.back(), next - 1); // the newest kept
    }

    // Two sound clocks that drift against each other stay within the
    // tolerance; without the clock they would part by 6 ms per minute.
    void driftingClocksStayInStep_data()
    {
        QTest::addColumn<double>("micPpm");
        QTest::addColumn<double>("sysPpm");
        QTest::newRow("mic fast") << 100.0 << 0.0;
        QTest::newRow("system fast") << 0.0 << 100.0;
        QTest::newRow("apart both ways") << 80.0 << -80.0;
        QTest::newRow("same drift") << 120.0 << 120.0;
    }
    void driftingClocksStayInStep()
    {
        QFETCH(double, micPpm);
        QFETCH(double, sysPpm);
        StereoPairer pairer;
        pairer.begin(0);
        // Each sample carries the time it was captured (ms), so the offset
        // between the channels can be read off the output.
        struct Side
        {
            double ppm;
            double nextMs;
            double capturedMs = 0;
        } sides[2] = { { micPpm, 20.0, 0.0 }, { sysPpm, 27.0, 7.0 } };
        std::vector<float> out;
        double worstMs = 0;
        const double endMs = 10 * 60 * 1000.0;
        while (sides[0].nextMs < endMs || sides[1].nextMs < endMs) {
            const int k = sides[0].nextMs <= sides[1].nextMs ? 0 : 1;
            Side &sd = sides[k];
            std::vector<float> block(320);
            const double step = 1000.0 / (kRate * (1 + sd.ppm * 1e-6));
            for (float &x : block) {
                x = float(sd.capturedMs + 1); // +1: never mistaken for silence
                sd.capturedMs += step;
            }
            const int64_t t = int64_t(sd.nextMs * kMs);
            pairer.push(StereoPairer::Side(k), block.data(), 320, t);
            sd.nextMs += 320 * step;
            out.clear();
            pairer.take(out, t, false);
            for (size_t i = 0; i + 1 < out.size(); i += 2) {
                if (out[i] != 0 && out[i + 1] != 0)
                    worstMs = std::max(worstMs, double(std::abs(out[i] - out[i + 1])));
            }
        }
        QVERIFY2(worstMs <= 20.0, qPrintable(QStringLiteral("worst offset %1 ms").arg(worstMs)));
    }

    void monoPassesThrough()
    {
        StereoPairer::Settings settings;
        settings.channels = 1;
        StereoPairer pairer(settings);
        pairer.begin(0);
        const auto block = ramp(500, 1);
        pairer.push(StereoPairer::Mic, block.data(), 500, 5 * kMs);
        pairer.push(StereoPairer::System, block.data(), 500, 5 * kMs); // no such side
        std::vector<float> out;
        QCOMPARE(pairer.take(out, 5 * kMs, false), 500);
        QCOMPARE(out, block);
    }
};

QTEST_GUILESS_MAIN(StereoPairerTest)
#include "StereoPairerTest.moc"
