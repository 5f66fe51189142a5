// The meeting recorder on a scripted sound server: what it asks of the
// server, the files it leaves (decoded and measured per channel), its
// refusals, a failed start, cancel, a vanishing source and recovery.
#include "Features/Meetings/Capture/MeetingRecorder.h"
#include "AwaitTask.h"
#include "FakeAudioCapture.h"
#include "Features/Meetings/Capture/M4aRemuxer.h"
#include "M4aProbe.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cmath>

namespace {

// Every stream the recorder opens runs at this rate, so a 20 ms block is 16000 × 0.02 = 320
// frames, the count that feed delivers each step.
constexpr int kRate = 16000;
// The injected clock counts nanoseconds, so one millisecond is a million of its units and a 20 ms
// step adds 20 × kMs.
constexpr int64_t kMs = 1000000;
const QString kMic = QStringLiteral("mic");
const QString kMonitor = QStringLiteral("speakers.monitor");

// The fake clock read by the recorder through Options::clockNs and advanced only by the tests. It
// is atomic so a read on another thread than the one that advances it is not a data race.
std::atomic<int64_t> g_now { 0 };

// Samples are computed from the absolute frame index offset + i, so a block made with offset m_fed
// carries on the phase of the block before it with no jump at the seam. The peak is amp, so the
// block's RMS is amp / √2.
std::vector<float> sine(double hz, float amp, int frames, int64_t offset)
{
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[size_t(i)] = amp * float(std::sin(2 * M_PI * hz * double(offset + i) / kRate));
    return v;
}

} // namespace

// Drives MeetingRecorder through a scripted FakeAudioCapture and a fake clock, then decodes the
// files it writes with M4aProbe and checks each channel's frequency, level and timing.
class MeetingRecorderTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // One fake serves every test function. init puts it back to a reachable server with a
    // microphone and a default sink monitor before each one.
    FakeAudioCapture m_fake;
    // Frames delivered so far in the current test. It is the phase offset for sine, so the
    // microphone and system blocks of the same step line up in time.
    int64_t m_fed = 0;

    QString path(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".m4a")); }

    // The recorder gets the fake capture and g_now as its clock, so its timing follows what feed
    // delivers and not wall time.
    std::unique_ptr<MeetingRecorder> makeRecorder()
    {
        MeetingRecorder::Options options;
        options.capture = &m_fake;
        options.clockNs = [] { return g_now.load(); };
        return std::make_unique<MeetingRecorder>(options);
    }

    // Feeds `ms` of audio in 20 ms blocks as the capture thread would; a
    // side whose frequency is 0 delivers nothing.
    void feed(int ms, double micHz, double sysHz)
    {
        // One step per 20 ms, with the clock advanced before the audio arrives. A length that is
        // not a multiple of 20 rounds up: 310 ms gives 16 steps. The clock and m_fed move on even
        // for a side that delivers nothing.
        for (int done = 0; done < ms; done += 20) {
            g_now += 20 * kMs;
            if (micHz > 0) {
                const auto m = sine(micHz, 0.3f, 320, m_fed);
                m_fake.deliverTo(kMic, m.data(), 320);
            }
            if (sysHz > 0) {
                const auto s = sine(sysHz, 0.2f, 320, m_fed);
                m_fake.deliverTo(kMonitor, s.data(), 320);
            }
            m_fed += 320;
        }
    }

    // Waits for the start and requires the recorder to be recording afterwards.
    void startOk(MeetingRecorder &rec, const QString &file, MeetingRecorder::Layout layout)
    {
        awaittask::run(rec.start(file, layout));
        QCOMPARE(rec.state().kind, MeetingRecorder::State::Kind::recording);
    }

private Q_SLOTS:
    // Qt Test runs this before every test function. Failed-start cases also call it by hand to
    // undo what they broke.
    void init()
    {
        m_fake.serverAvailable = true;
        // The monitor is listed at 48000 Hz stereo, yet the recorder still asks for 16000 Hz mono
        // (see the expected log below), so the format it opens is its own choice.
        m_fake.sourceList = { FakeAudioCapture::source(kMic), FakeAudioCapture::source(kMonitor, 48000, 2, true) };
        m_fake.defaultSource = kMic;
        m_fake.defaultSink = QStringLiteral("speakers");
        m_fake.openError.clear();
        m_fake.failingSources.clear();
        m_fake.strictSources = true;
        m_fake.clearLog();
        // The clock starts at 1 s, not zero, so a recording's times must be taken relative to its
        // start.
        g_now = 1000 * kMs;
        m_fed = 0;
    }

    void stereoCallPutsMicrophoneLeftAndSystemRight()
    {
        auto rec = makeRecorder();
        const QString file = path(QStringLiteral("call"));
        QFile::remove(file);
        startOk(*rec, file, MeetingRecorder::Layout::Stereo);
        // The recorder connects first and then opens the microphone before the monitor, each at
        // 16000 Hz mono.
        QCOMPARE(m_fake.log(), QStringLiteral("connect;open:mic@16000x1;open:speakers.monitor@16000x1"));
        feed(3000, 300, 1000);
        // stop hands back the path it finished writing.
        QCOMPARE(awaittask::run(rec->stop()), file);
        QCOMPARE(rec->state().kind, MeetingRecorder::State::Kind::idle);
        QCOMPARE(m_fake.runningStreams(), 0);

        QVERIFY(!M4aRemuxer::isFragmented(file));
        const M4aProbe p = M4aProbe::read(file, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.codec, QStringLiteral("aac"));
        QCOMPARE(p.sampleRate, kRate);
        QCOMPARE(p.channels, 2);
        // 3000 ms fed means 150 blocks of 20 ms, so about 3.0 s of audio.
        QVERIFY2(std::abs(p.durationSec - 3.0) < 0.2, qPrintable(QString::number(p.durationSec)));
        // Bytes × 8 / seconds / 1000: a 30000-byte file over 3 s is 80 kbps.
        const double kbps = QFileInfo(file).size() * 8 / p.durationSec / 1000;
        QVERIFY2(kbps > 40 && kbps < 90, qPrintable(QString::number(kbps)));
        QCOMPARE(p.dominantHz(0, 0.5), 300.0);
        QCOMPARE(p.dominantHz(1, 0.5), 1000.0);
        QVERIFY(p.shareAt(0, 1000, 0.5) < 0.01);
        QVERIFY(p.shareAt(1, 300, 0.5) < 0.01);
        // A sine of peak 0.3 has RMS 0.3 / √2 ≈ 0.212, so the microphone level survives encoding
        // within 0.03 over the middle of the call.
        QVERIFY(std::abs(p.rmsOf(0, 0.5, 2.5) - 0.3 / std::sqrt(2.0)) < 0.03);
        QVERIFY(std::abs(p.rmsOf(1, 0.5, 2.5) - 0.2 / std::sqrt(2.0)) < 0.03);
    }

    void micOnlyNoteIsMono()
    {
        auto rec = makeRecorder();
        const QString file = path(QStringLiteral("note"));
        // A microphone-only start opens one stream and records one channel.
        awaittask::run(rec->startMicOnly(file));
        QCOMPARE(rec->layout(), MeetingRecorder::Layout::Mono);
        QCOMPARE(m_fake.log(), QStringLiteral("connect;open:mic@16000x1"));
        feed(2000, 440, 0);
        awaittask::run(rec->stop());
        const M4aProbe p = M4aProbe::read(file, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.channels, 1);
        QCOMPARE(p.dominantHz(0, 0.5), 440.0);
        const double kbps = QFileInfo(file).size() * 8 / p.durationSec / 1000;
        QVERIFY2(kbps > 30 && kbps < 70, qPrintable(QString::number(kbps)));
        QCOMPARE(MeetingRecorder::layoutName(rec->layout()), QStringLiteral("mono"));
    }

    // A quiet system side is silence on channel 1, written while recording.
    void silentSystemSideIsWrittenAsSilence()
    {
        auto rec = makeRecorder();
        const QString file = path(QStringLiteral("quiet"));
        startOk(*rec, file, MeetingRecorder::Layout::Stereo);
        // No system audio is delivered at all. The file still runs 2 s and channel 1 holds
        // silence, so the recorder fills a side that is late or empty.
        feed(2000, 300, 0);
        awaittask::run(rec->stop());
        const M4aProbe p = M4aProbe::read(file, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY2(std::abs(p.durationSec - 2.0) < 0.2, qPrintable(QString::number(p.durationSec)));
        QVERIFY(p.rmsOf(0) > 0.1);
        QVERIFY(p.rmsOf(1) < 0.001);
    }

    void refusals()
    {
        auto rec = makeRecorder();
        // Stopping a recorder that never started is refused with the recorder's own error type.
        QVERIFY_THROWS_EXCEPTION(MeetingRecorderError, awaittask::run(rec->stop()));
        try {
            awaittask::run(rec->stop());
        } catch (const MeetingRecorderError &e) {
            // The description is the user-facing message for "not recording".
            QCOMPARE(e.description(), QStringLiteral("Запись не запущена"));
        }
        const QString file = path(QStringLiteral("busy"));
        startOk(*rec, file, MeetingRecorder::Layout::Stereo);
        try {
            // A second start while recording is refused as busy. The running call keeps its two
            // streams, and the refused path is never created.
            awaittask::run(rec->start(path(QStringLiteral("other"))));
            QFAIL("a second start was accepted");
        } catch (const MeetingRecorderError &e) {
            QCOMPARE(e.kind(), MeetingRecorderError::Kind::busy);
            QCOMPARE(e.description(), QStringLiteral("Запись уже идёт"));
        }
        QCOMPARE(rec->state().kind, MeetingRecorder::State::Kind::recording);
        QCOMPARE(m_fake.runningStreams(), 2);
        QVERIFY(!QFile::exists(path(QStringLiteral("other"))));
        feed(500, 300, 300);
        awaittask::run(rec->stop());
        QVERIFY(M4aProbe::read(file).ok);
    }

    // Whatever fails, the start leaves nothing running, no file, an idle
    // recorder, and the next start works.
    void failedStartLeavesRecorderIdle_data()
    {
        // One row per point where a start can fail: server, missing monitor, either stream, or the
        // output file.
        QTest::addColumn<QString>("what");
        QTest::newRow("no sound server") << "server";
        QTest::newRow("no default sink monitor") << "monitor";
        QTest::newRow("microphone cannot open") << "micOpen";
        QTest::newRow("monitor cannot open") << "monitorOpen";
        QTest::newRow("file cannot be created") << "file";
    }
    void failedStartLeavesRecorderIdle()
    {
        QFETCH(QString, what);
        QString file = path(QStringLiteral("failed"));
        if (what == QLatin1String("server"))
            m_fake.serverAvailable = false;
        else if (what == QLatin1String("monitor"))
            m_fake.defaultSink = QStringLiteral("headphones");
        else if (what == QLatin1String("micOpen"))
            m_fake.failingSources = QStringList { kMic };
        else if (what == QLatin1String("monitorOpen"))
            m_fake.failingSources = QStringList { kMonitor };
        else
            file = m_dir.filePath(QStringLiteral("no/such/folder/x.m4a"));
        auto rec = makeRecorder();
        QSignalSpy states(rec.get(), &MeetingRecorder::stateChanged);
        bool threw = false;
        try {
            awaittask::run(rec->start(file));
        } catch (const std::exception &e) {
            threw = true;
            QVERIFY(!QString::fromUtf8(e.what()).isEmpty());
        }
        QVERIFY(threw);
        QCOMPARE(rec->state().kind, MeetingRecorder::State::Kind::idle);
        // A failed start still passes through preparing before it falls back to idle.
        QCOMPARE(states.count(), 2); // preparing, then idle
        QCOMPARE(m_fake.runningStreams(), 0);
        QVERIFY(!QFile::exists(file));

        // init restores the fake, and the same recorder must then start and record normally.
        init();
        const QString good = path(QStringLiteral("after-failure"));
        startOk(*rec, good, MeetingRecorder::Layout::Stereo);
        feed(300, 300, 300);
        awaittask::run(rec->stop());
        QVERIFY(M4aProbe::read(good).ok);
    }

    void cancel_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("fileStays");
        // A cancel deletes a file in progress and is harmless when idle. After a stop the finished
        // file is kept.
        QTest::newRow("idle") << "idle" << false;
        QTest::newRow("while recording") << "recording" << false;
        QTest::newRow("after stop") << "stopped" << true;
    }
    void cancel()
    {
        QFETCH(QString, when);
        QFETCH(bool, fileStays);
        auto rec = makeRecorder();
        const QString file = path(QStringLiteral("cancel-") + when);
        if (when != QLatin1String("idle")) {
            startOk(*rec, file, MeetingRecorder::Layout::Stereo);
            feed(500, 300, 300);
        }
        if (when == QLatin1String("stopped"))
            awaittask::run(rec->stop());
        awaittask::run(rec->cancel());
        QCOMPARE(rec->state().kind, MeetingRecorder::State::Kind::idle);
        QCOMPARE(m_fake.runningStreams(), 0);
        QCOMPARE(QFile::exists(file), fileStays);
    }

    // The system source vanishes: its channel goes on as silence, the
    // microphone keeps recording, nothing before the loss is lost.
    void vanishingSourceKeepsRecording()
    {
        auto rec = makeRecorder();
        QSignalSpy lost(rec.get(), &MeetingRecorder::sourceLost);
        const QString file = path(QStringLiteral("vanish"));
        startOk(*rec, file, MeetingRecorder::Layout::Stereo);
        feed(1500, 300, 1000);
        // Ends the monitor stream with a server error as if the source vanished. The call returns
        // whether a stream from that source was running.
        QVERIFY(m_fake.endStreamOf(kMonitor, QStringLiteral("No such entity")));
        QVERIFY(lost.wait(2000));
        // The signal carries the channel that lost its source: 1 is the system side.
        QCOMPARE(lost.at(0).at(0).toInt(), 1);
        QCOMPARE(rec->state().kind, MeetingRecorder::State::Kind::recording);
        // After the loss only the microphone delivers, yet the file keeps both channels for the
        // full 3 s.
        feed(1500, 300, 0);
        awaittask::run(rec->stop());
        const M4aProbe p = M4aProbe::read(file, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY2(std::abs(p.durationSec - 3.0) < 0.2, qPrintable(QString::number(p.durationSec)));
        QVERIFY(p.rmsOf(1, 0.2, 1.3) > 0.1);
        QVERIFY(p.rmsOf(1, 1.7) < 0.001);
        QVERIFY(p.rmsOf(0, 1.7) > 0.15);
    }

    // The default sink changes mid-call: channel 1 moves to the new sink's
    // monitor, the time it took is silence, and what the new sink plays sits
    // where it was played (the channels stay in step).
    void defaultSinkChangeIsFollowed()
    {
        auto rec = makeRecorder();
        QSignalSpy moved(rec.get(), &MeetingRecorder::systemSourceChanged);
        const QString file = path(QStringLiteral("headset"));
        startOk(*rec, file, MeetingRecorder::Layout::Stereo);
        feed(1000, 300, 1000);
        // The new monitor is listed before the default sink changes, so the recorder can find and
        // open it.
        m_fake.sourceList.append(FakeAudioCapture::source(QStringLiteral("headset.monitor"), 48000, 2, true));
        m_fake.changeDefaultSink(QStringLiteral("headset"));
        // QTRY keeps spinning the event loop while it waits for the recorder to reopen channel 1
        // on the new monitor and drop the old one.
        QTRY_VERIFY_WITH_TIMEOUT(m_fake.streamingFrom(QStringLiteral("headset.monitor")), 5000);
        QVERIFY(!m_fake.streamingFrom(kMonitor));
        QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 2000);
        QCOMPARE(moved.at(0).at(0).toString(), QStringLiteral("headset.monitor"));
        // 500 ms with no system audio: channel 1 must hold silence from 1.0 s to 1.5 s.
        feed(500, 300, 0); // nothing from the system side while it moves
        // feed only delivers to the old monitor, so these steps send the microphone tone and a 700
        // Hz tone to the new monitor by hand.
        for (int done = 0; done < 1000; done += 20) {
            g_now += 20 * kMs;
            const auto m = sine(300, 0.3f, 320, m_fed);
            m_fake.deliverTo(kMic, m.data(), 320);
            const auto h = sine(700, 0.2f, 320, m_fed);
            m_fake.deliverTo(QStringLiteral("headset.monitor"), h.data(), 320);
            m_fed += 320;
        }
        awaittask::run(rec->stop());
        QCOMPARE(m_fake.runningStreams(), 0);

        const M4aProbe p = M4aProbe::read(file, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        // 1000 + 500 + 1000 ms of audio gives 2.5 s.
        QVERIFY2(std::abs(p.durationSec - 2.5) < 0.2, qPrintable(QString::number(p.durationSec)));
        QCOMPARE(p.dominantHz(1, 0.1, 0.8), 1000.0);
        QVERIFY(p.rmsOf(1, 1.1, 1.4) < 0.01);
        QCOMPARE(p.dominantHz(1, 1.6, 0.8), 700.0);
        QVERIFY(p.shareAt(1, 700, 1.6, 0.8) > 0.9);
        // The new sink's audio starts where it was played, not earlier.
        QVERIFY(p.rmsOf(1, 1.3, 1.45) < 0.02);
        // The 700 Hz tone was first played at 1.5 s, so it must be heard just after that and not
        // before it.
        QVERIFY(p.rmsOf(1, 1.55, 1.7) > 0.1);
        QCOMPARE(p.dominantHz(0, 0.5, 2.0), 300.0);
    }

    // What a crash leaves: the fragmented file as it was on disk, its last
    // fragment cut in the middle. Recovery keeps everything before the cut.
    void interruptedFileIsRecovered()
    {
        auto rec = makeRecorder();
        const QString file = path(QStringLiteral("live"));
        startOk(*rec, file, MeetingRecorder::Layout::Stereo);
        feed(4000, 300, 1000);
        // Wait until the writer thread has put its fragments on disk.
        qint64 size = -1;
        QElapsedTimer waited;
        waited.start();
        // The file counts as settled once its size has stayed the same for three polls 150 ms
        // apart while above 10000 bytes. The wait gives up after 20 s.
        for (int stable = 0; stable < 3;) {
            QVERIFY2(waited.elapsed() < 20000, "the fragments never reached the disk");
            QTest::qWait(150);
            const qint64 now = QFileInfo(file).size();
            stable = now == size && now > 10000 ? stable + 1 : 0;
            size = now;
        }
        const QString left = path(QStringLiteral("left-over"));
        QFile::remove(left);
        QVERIFY(QFile::copy(file, left));
        // Cutting 300 bytes leaves the copy with its last fragment torn, as a crash would.
        QVERIFY(QFile::resize(left, QFileInfo(left).size() - 300));
        QVERIFY(M4aRemuxer::isFragmented(left));
        QVERIFY(MeetingRecorder::needsRecovery(left));
        // Stopping finishes only the live file into standard form. The torn copy stays fragmented.
        awaittask::run(rec->stop());
        QVERIFY(!MeetingRecorder::needsRecovery(file));

        const MeetingRecorder::Recovery r = awaittask::run(MeetingRecorder::recoverInterruptedAsync(left));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.rewritten);
        QCOMPARE(r.channels, 2);
        // Some audio is lost with the torn fragment, so less than the 4 s fed may come back, but
        // at least 2 s must.
        QVERIFY2(r.durationSec >= 2.0 && r.durationSec <= 4.1, qPrintable(QString::number(r.durationSec)));
        QVERIFY(!M4aRemuxer::isFragmented(left));
        // Recovery rewrites the file through a temporary file and removes it afterwards.
        QVERIFY(!QFile::exists(M4aRemuxer::tempPathFor(left)));
        const M4aProbe p = M4aProbe::read(left, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.dominantHz(1, 0.5), 1000.0);
        // A standard file is only measured; a missing one is an error.
        const MeetingRecorder::Recovery again = MeetingRecorder::recoverInterrupted(left);
        QVERIFY(again.ok);
        QVERIFY(!again.rewritten);
        QVERIFY(!MeetingRecorder::recoverInterrupted(path(QStringLiteral("missing"))).ok);
    }

    void elapsedTicksAndStays()
    {
        auto rec = makeRecorder();
        // A value set before the start must be reset to zero when recording begins.
        rec->setElapsed(5);
        const QString file = path(QStringLiteral("elapsed"));
        startOk(*rec, file, MeetingRecorder::Layout::Mono);
        QCOMPARE(rec->elapsed(), 0.0);
        QSignalSpy ticks(rec.get(), &MeetingRecorder::elapsedChanged);
        // Nothing is fed and the fake clock does not move, yet the elapsed time reaches 0.5 s
        // within 3 s and signals at least twice.
        QTRY_VERIFY_WITH_TIMEOUT(rec->elapsed() >= 0.5, 3000);
        QVERIFY(ticks.count() >= 2);
        awaittask::run(rec->stop());
        const double last = rec->elapsed();
        QTest::qWait(300);
        // After a stop the elapsed time is frozen.
        QCOMPARE(rec->elapsed(), last);
    }

    void existingFileIsReplaced()
    {
        const QString file = path(QStringLiteral("replace"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 100000 bytes of junk sit where the recording will go.
            f.write(QByteArray(100000, 'x'));
        }
        auto rec = makeRecorder();
        startOk(*rec, file, MeetingRecorder::Layout::Stereo);
        feed(500, 300, 300);
        awaittask::run(rec->stop());
        QVERIFY(M4aProbe::read(file).ok);
        // A smaller file afterwards shows the junk was replaced, not appended to.
        QVERIFY(QFileInfo(file).size() < 100000);
    }

    // Quitting while recording: the file is completed, standard, whole.
    void quittingCompletesTheFile()
    {
        const QString file = path(QStringLiteral("quit"));
        {
            auto rec = makeRecorder();
            startOk(*rec, file, MeetingRecorder::Layout::Stereo);
            feed(1000, 300, 1000);
        } // destroyed while recording
        QCOMPARE(m_fake.runningStreams(), 0);
        QVERIFY(!M4aRemuxer::isFragmented(file));
        const M4aProbe p = M4aProbe::read(file);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY(p.durationSec > 0.8);
    }
};

TALVONA_TEST_MAIN(MeetingRecorderTest)
#include "MeetingRecorderTest.moc"
