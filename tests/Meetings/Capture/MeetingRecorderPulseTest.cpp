// The meeting recorder on the test environment's sound server
// (scripts/with-test-env.sh): speech played into "micsink" reaches the
// microphone "mic", a tone played into the default sink "speakers" reaches
// its monitor. Also what a SIGKILL leaves and its recovery.
#include "AwaitTask.h"
#include "Features/Meetings/Capture/M4aRemuxer.h"
#include "Features/Meetings/Capture/MeetingRecorder.h"
#include "M4aProbe.h"
#include "Platform/Audio/PulseAudioCapture.h"
#include "Storage/Settings/AppSettings.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

QString run(const QString &program, const QStringList &args, bool *ok = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool finished = p.waitForFinished(30000);
    if (ok)
        *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Plays a file into a sink, over and over, until destroyed.
class Playback
{
public:
    Playback(const QString &sink, const QString &file)
    {
        m_proc.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_proc.start(QStringLiteral("sh"),
            { QStringLiteral("-c"),
                QStringLiteral("while :; do paplay --latency-msec=20 -d \"$0\" \"$1\" || exit; done"), sink, file });
    }
    ~Playback()
    {
        // The shell is the process group leader of its paplay: end both.
        if (m_proc.processId() > 0)
            ::kill(-pid_t(m_proc.processId()), SIGKILL);
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }

private:
    QProcess m_proc;
};

} // namespace

class MeetingRecorderPulseTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_tone;
    QString m_speech;

    QString path(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".m4a")); }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment's sound server (scripts/with-test-env.sh)");
        bool ok = false;
        m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
        run(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                QStringLiteral("2"), m_tone, QStringLiteral("synth"), QStringLiteral("30"), QStringLiteral("sine"),
                QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5") },
            &ok);
        QVERIFY2(ok, "sox could not make the tone");
        m_speech = m_dir.filePath(QStringLiteral("speech.wav"));
        run(QStringLiteral("espeak-ng"),
            { QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), m_speech,
                QStringLiteral("Добрый день, коллеги. Начинаем еженедельную встречу, обсудим планы и задачи команды "
                               "на следующую неделю.") },
            &ok);
        QVERIFY2(ok, "espeak-ng could not make the speech");
        AppSettings::shared().setMicUniqueID(QString());
    }

    // Speech into the microphone and a tone into the speakers: channel 0
    // carries the speech, channel 1 the tone, neither the other's.
    void speechLeftToneRight()
    {
        Playback speech(QStringLiteral("micsink"), m_speech);
        Playback tone(QStringLiteral("speakers"), m_tone);
        QTest::qWait(500);
        MeetingRecorder rec;
        const QString file = path(QStringLiteral("call"));
        awaittask::run(rec.start(file));
        QTest::qWait(5000);
        QCOMPARE(awaittask::run(rec.stop()), file);

        QVERIFY(!M4aRemuxer::isFragmented(file));
        const M4aProbe p = M4aProbe::read(file, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.codec, QStringLiteral("aac"));
        QCOMPARE(p.sampleRate, 16000);
        QCOMPARE(p.channels, 2);
        QVERIFY2(p.durationSec > 4.5 && p.durationSec < 5.8, qPrintable(QString::number(p.durationSec)));
        const double mic = p.rmsOf(0, 1.0);
        const double sys = p.rmsOf(1, 1.0);
        qInfo("channel 0 rms %.4f, 440 Hz share %.3f; channel 1 rms %.4f, dominant %.0f Hz, 440 Hz share %.3f", mic,
            p.shareAt(0, 440, 1.0, 3.0), sys, p.dominantHz(1, 1.0), p.shareAt(1, 440, 1.0, 3.0));
        QVERIFY2(mic > 0.01, "no speech on channel 0");
        QVERIFY2(sys > 0.05, "no tone on channel 1");
        QVERIFY(std::abs(p.dominantHz(1, 1.0) - 440) <= 5);
        QVERIFY(p.shareAt(1, 440, 1.0, 3.0) > 0.9);
        QVERIFY(p.shareAt(0, 440, 1.0, 3.0) < 0.1);
    }

    // No sound server at the given address: the start fails, the recorder
    // is idle, no file is left.
    void failedStartLeavesRecorderIdle()
    {
        PulseAudioCapture nowhere(QStringLiteral("unix:/nonexistent/pulse.sock"));
        MeetingRecorder::Options options;
        options.capture = &nowhere;
        MeetingRecorder rec(options);
        const QString file = path(QStringLiteral("nowhere"));
        QVERIFY_THROWS_EXCEPTION(AudioCaptureError, awaittask::run(rec.start(file)));
        QCOMPARE(rec.state().kind, MeetingRecorder::State::Kind::idle);
        QVERIFY(!QFile::exists(file));
    }

    // The chosen microphone disappears mid-call: channel 0 goes silent,
    // the tone on channel 1 goes on, the file is whole.
    void vanishingMicrophone()
    {
        bool ok = false;
        const QString sink = run(QStringLiteral("pactl"),
            { QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=tmpmicsink") },
            &ok);
        QVERIFY(ok);
        const QString source = run(QStringLiteral("pactl"),
            { QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                QStringLiteral("master=tmpmicsink.monitor"), QStringLiteral("source_name=tmpmic") },
            &ok);
        QVERIFY(ok);
        AppSettings::shared().setMicUniqueID(QStringLiteral("tmpmic"));
        Playback tone(QStringLiteral("speakers"), m_tone);
        QTest::qWait(300);
        MeetingRecorder rec;
        QSignalSpy lost(&rec, &MeetingRecorder::sourceLost);
        const QString file = path(QStringLiteral("vanish"));
        awaittask::run(rec.start(file));
        QTest::qWait(1500);
        run(QStringLiteral("pactl"), { QStringLiteral("unload-module"), source });
        QVERIFY(lost.wait(5000));
        QCOMPARE(lost.at(0).at(0).toInt(), 0);
        QTest::qWait(1500);
        awaittask::run(rec.stop());
        run(QStringLiteral("pactl"), { QStringLiteral("unload-module"), sink });
        AppSettings::shared().setMicUniqueID(QString());
        const M4aProbe p = M4aProbe::read(file, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY2(p.durationSec > 2.5, qPrintable(QString::number(p.durationSec)));
        QVERIFY(p.rmsOf(1, 2.0) > 0.05);
    }

    // The default sink changes mid-call (a headset plugged in): channel 1
    // follows it to the new sink's monitor, and the recording keeps its
    // length (the move is padded, nothing is dropped).
    void defaultSinkChangeIsFollowed()
    {
        bool ok = false;
        const QString high = m_dir.filePath(QStringLiteral("high.wav"));
        run(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                QStringLiteral("2"), high, QStringLiteral("synth"), QStringLiteral("30"), QStringLiteral("sine"),
                QStringLiteral("1000"), QStringLiteral("vol"), QStringLiteral("0.5") },
            &ok);
        QVERIFY(ok);
        const QString module = run(QStringLiteral("pactl"),
            { QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=tmpheadset") },
            &ok);
        QVERIFY(ok);
        // Whatever happens below, the environment gets its sink back.
        struct Restore
        {
            QString module;
            ~Restore()
            {
                run(QStringLiteral("pactl"), { QStringLiteral("set-default-sink"), QStringLiteral("speakers") });
                run(QStringLiteral("pactl"), { QStringLiteral("unload-module"), module });
            }
        } restore { module };
        // The server may move running playback along with the default sink:
        // each tone plays only while its sink is the one that counts.
        auto tone = std::make_unique<Playback>(QStringLiteral("speakers"), m_tone);
        QTest::qWait(1500);

        MeetingRecorder rec;
        QSignalSpy moved(&rec, &MeetingRecorder::systemSourceChanged);
        const QString file = path(QStringLiteral("headset"));
        QElapsedTimer wall;
        awaittask::run(rec.start(file));
        wall.start();
        QTest::qWait(3000);
        const double switchedAt = wall.elapsed() / 1000.0;
        run(QStringLiteral("pactl"), { QStringLiteral("set-default-sink"), QStringLiteral("tmpheadset") }, &ok);
        QVERIFY(ok);
        QVERIFY(moved.wait(5000));
        QCOMPARE(moved.at(0).at(0).toString(), QStringLiteral("tmpheadset.monitor"));
        tone.reset();
        Playback headset(QStringLiteral("tmpheadset"), high);
        QTest::qWait(4000);
        const double recorded = wall.elapsed() / 1000.0;
        awaittask::run(rec.stop());

        const M4aProbe p = M4aProbe::read(file, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.channels, 2);
        qInfo(
            "recorded %.2f s of wall time into %.2f s of audio; moved at %.2f s", recorded, p.durationSec, switchedAt);
        QVERIFY2(std::abs(p.durationSec - recorded) < 0.5, qPrintable(QString::number(p.durationSec)));
        // Before: the tone of the old default sink alone.
        QVERIFY(std::abs(p.dominantHz(1, switchedAt - 1.2, 1.0) - 440) <= 5);
        QVERIFY(p.shareAt(1, 440, switchedAt - 1.2, 1.0) > 0.9);
        // After: the new sink's tone, which the old monitor never hears.
        const double after = p.shareAt(1, 1000, switchedAt + 2.0, 1.5);
        qInfo("1000 Hz share after the move %.2f, rms %.3f", after, p.rmsOf(1, switchedAt + 2.0, switchedAt + 3.5));
        QVERIFY(after > 0.9);
        QVERIFY(p.rmsOf(1, switchedAt + 2.0, switchedAt + 3.5) > 0.1);
        QVERIFY(p.shareAt(0, 1000, 0.5) < 0.1);
    }

    // A recording process killed with SIGKILL after 10 s leaves a fragmented
    // file; recovery turns it into a standard one with at least 8 s.
    void killedRecordingIsRecovered()
    {
        Playback speech(QStringLiteral("micsink"), m_speech);
        Playback tone(QStringLiteral("speakers"), m_tone);
        const QString file = path(QStringLiteral("killed"));
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Its own settings folder: the microphone choice of the test before
        // must not reach it through a settings file not yet written back.
        QTemporaryDir config;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(RECORD_HELPER), { file });
        QVERIFY(helper.waitForStarted(5000));
        // Kept across tries: the macro evaluates its condition once more at the end.
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += helper.readAllStandardOutput()).contains("recording") || helper.state() == QProcess::NotRunning,
            15000);
        QCOMPARE(helper.state(), QProcess::Running);
        QTest::qWait(10000);
        ::kill(pid_t(helper.processId()), SIGKILL);
        QVERIFY(helper.waitForFinished(5000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        QVERIFY(MeetingRecorder::needsRecovery(file));
        const M4aProbe before = M4aProbe::read(file);
        qInfo("left behind: %lld bytes, readable: %s", static_cast<long long>(QFileInfo(file).size()),
            before.ok ? "yes" : qPrintable(before.error));
        const MeetingRecorder::Recovery r = awaittask::run(MeetingRecorder::recoverInterruptedAsync(file));
        QVERIFY2(r.ok, qPrintable(r.error));
        qInfo("recovered %.2f s", r.durationSec);
        QVERIFY2(r.durationSec >= 8.0, qPrintable(QString::number(r.durationSec)));
        QVERIFY(!M4aRemuxer::isFragmented(file));
        QVERIFY(!MeetingRecorder::needsRecovery(file));
        const M4aProbe p = M4aProbe::read(file, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY2(p.container.contains(QLatin1String("m4a")), qPrintable(p.container));
        QCOMPARE(p.channels, 2);
        QVERIFY(p.durationSec >= 8.0);
        QVERIFY(std::abs(p.dominantHz(1, 2.0) - 440) <= 5);
        QVERIFY(p.rmsOf(0, 2.0) > 0.01);
    }
};

TALVONA_TEST_MAIN(MeetingRecorderPulseTest)
#include "MeetingRecorderPulseTest.moc"
