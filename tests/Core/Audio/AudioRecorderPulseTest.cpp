// Records through the test environment's sound server (scripts/with-test-env.sh):
// audio played into the sink "micsink" arrives at the default source "mic".
#include "Core/Audio/AudioRecorder.h"
#include "M4aProbe.h"
#include "Platform/Audio/PulseAudioCapture.h"
#include "Storage/Settings/AppPaths.h"
#include "Storage/Settings/AppSettings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Generous timeout for every wait on the sound server; a virtual source delivers its first audio
// only after about a second, and tone or speech must first travel through paplay and the sink.
constexpr int kWaitMs = 15000;

// Runs a program, waits up to 30 s, and sets *ok (when given) only if it finished, exited normally
// and returned 0. Standard output is returned even on failure, so callers that care must check ok.
QString run(const QString &program, const QStringList &args, bool *ok = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool finished = p.waitForFinished(30000);
    if (ok)
        *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Trimmed so that the module index printed by "pactl load-module" parses with toInt().
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Plays a file into a sink until destroyed.
class Playback
{
public:
    // Starts paplay on the named sink without waiting for it. The low-latency variant is used for
    // the background silence that keeps virtual sources delivering short periods.
    Playback(const QString &sink, const QString &file, bool lowLatency = false)
    {
        QStringList args { QStringLiteral("-d"), sink, file };
        if (lowLatency)
            args.prepend(QStringLiteral("--latency-msec=10"));
        m_proc.start(QStringLiteral("paplay"), args);
    }
    // Tests end playback by leaving the scope; killing and waiting up to 5 s makes the sound stop
    // before the next step runs.
    ~Playback()
    {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }

private:
    QProcess m_proc;
};

// Peak of the recorder's level window, or 0 when it is empty; QTRY loops poll it to see when
// played audio has reached the recorder.
float loudest(const AudioRecorder &rec)
{
    const QList<float> levels = rec.levels();
    return levels.isEmpty() ? 0.0f : *std::max_element(levels.begin(), levels.end());
}

// Recordings left in the private temp folder; hidden and system entries are listed too, so nothing
// a failed start left behind escapes the before/after comparison.
QStringList recordingsOnDisk()
{
    return QDir(AppPaths::privateTempDir())
        .entryList({ QStringLiteral("talvona-*") }, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class AudioRecorderPulseTest : public QObject
{
    Q_OBJECT

private:
    // Holds the generated tone, speech and silence files for the whole run.
    QTemporaryDir m_media;
    QString m_tone;
    QString m_speech;
    QString m_silence;
    // Indices of loaded pactl modules, kept so cleanupTestCase can unload them in reverse order.
    QList<int> m_modules;
    // The virtual microphones hang off null sinks, which deliver nothing while
    // nothing plays into them and otherwise render in blocks as long as the
    // longest latency asked of them; a real microphone delivers silence in
    // short periods. Low-latency silence played into every feeding sink makes
    // them behave like the real thing.
    std::vector<std::unique_ptr<Playback>> m_background;

    // Loads a sound-server module and returns its index, or -1 if pactl failed; only successful
    // loads are recorded for cleanup.
    int loadModule(const QStringList &args)
    {
        bool ok = false;
        const QString index = run(QStringLiteral("pactl"), QStringList { QStringLiteral("load-module") } + args, &ok);
        if (!ok)
            return -1;
        m_modules << index.toInt();
        return index.toInt();
    }

    // A second virtual microphone "<name>" fed by the sink "<name>sink";
    // returns the module index of the source.
    int addMicrophone(const QString &name)
    {
        // The null sink must exist first, because the remap source below takes that sink's monitor
        // as its master.
        if (loadModule({ QStringLiteral("module-null-sink"), QStringLiteral("sink_name=%1sink").arg(name) }) < 0)
            return -1;
        // The device description is set to the bare name, which is what
        // listsMicrophonesWithoutMonitors expects to see for mic2.
        const int index = loadModule({ QStringLiteral("module-remap-source"),
            QStringLiteral("master=%1sink.monitor").arg(name), QStringLiteral("source_name=%1").arg(name),
            QStringLiteral("source_properties=device.description=%1").arg(name) });
        // Background silence keeps the new source delivering short periods, like a real
        // microphone.
        m_background.push_back(std::make_unique<Playback>(name + QStringLiteral("sink"), m_silence, true));
        return index;
    }

private slots:
    // Builds the media files, the second microphone and a warm-up recording per source; everything
    // is skipped when PULSE_SERVER is not set.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment's sound server (scripts/with-test-env.sh)");
        m_tone = m_media.filePath(QStringLiteral("tone.wav"));
        m_speech = m_media.filePath(QStringLiteral("speech.wav"));
        bool ok = false;
        // A 20 s, 48 kHz stereo 440 Hz sine at volume 0.5, long enough to outlast any single wait
        // in the tests.
        run(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                QStringLiteral("2"), m_tone, QStringLiteral("synth"), QStringLiteral("20"), QStringLiteral("sine"),
                QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5") },
            &ok);
        QVERIFY2(ok, "sox could not make the test tone");
        // Spoken Russian test phrase rendered to a wav file.
        run(QStringLiteral("espeak-ng"),
            { QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), m_speech,
                QStringLiteral("Привет, это проверка записи с микрофона. Раз, два, три.") },
            &ok);
        QVERIFY2(ok, "espeak-ng could not make the test speech");
        m_silence = m_media.filePath(QStringLiteral("silence.wav"));
        // 600 s of 8 kHz mono silence, long enough to keep feeding the sinks for the whole run.
        run(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"),
                QStringLiteral("1"), m_silence, QStringLiteral("trim"), QStringLiteral("0"), QStringLiteral("600") },
            &ok);
        QVERIFY2(ok, "sox could not make the silence");
        // The default microphone "mic" hangs off "micsink", so it gets background silence too.
        m_background.push_back(std::make_unique<Playback>(QStringLiteral("micsink"), m_silence, true));
        QVERIFY(addMicrophone(QStringLiteral("mic2")) >= 0);
        // A virtual source delivers its very first audio only after about a
        // second; one throwaway recording per source gets that out of the way.
        for (const QString &source : { QString(), QStringLiteral("mic2") }) {
            // An empty choice selects the default input.
            AppSettings::shared().setMicUniqueID(source);
            AudioRecorder rec;
            const QString path = rec.start();
            QSignalSpy levels(&rec, &AudioRecorder::levelChanged);
            // The first levelChanged shows that audio is flowing, which is what the warm-up has to
            // wait for.
            QVERIFY(levels.wait(kWaitMs));
            rec.stop();
            // The warm-up recording is thrown away.
            QFile::remove(path);
        }
    }

    void cleanupTestCase()
    {
        // Background playback is stopped before the modules go, so no stream still plays into a
        // sink being unloaded.
        m_background.clear();
        // Reverse load order unloads each remap source before the null sink it hangs off.
        std::reverse(m_modules.begin(), m_modules.end());
        for (int index : m_modules)
            run(QStringLiteral("pactl"), { QStringLiteral("unload-module"), QString::number(index) });
    }

    // Every test starts from the default input, whatever an earlier test chose.
    void init() { AppSettings::shared().setMicUniqueID(QString()); }

    void recordsSpeechFromTheMicrophone()
    {
        AudioRecorder rec;
        rec.prewarm();
        const QString path = rec.start();
        QVERIFY(rec.isRecording());
        {
            Playback speech(QStringLiteral("micsink"), m_speech);
            QTRY_VERIFY_WITH_TIMEOUT(loudest(rec) > 0.3f, kWaitMs);
            QTest::qWait(1500); // the length of the recording
        }
        rec.stop();
        QVERIFY(!rec.isRecording());
        // At least the 1.5 s waited after the speech arrived must have been recorded.
        QVERIFY(rec.lastDuration() > 1.4);

        const M4aProbe p = M4aProbe::read(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY2(p.container.contains(QLatin1String("m4a")), qPrintable(p.container));
        QCOMPARE(p.codec, QStringLiteral("aac"));
        // The file is 16 kHz mono whatever format the source delivers.
        QCOMPARE(p.sampleRate, 16000);
        QCOMPARE(p.channels, 1);
        QVERIFY2(std::abs(p.durationSec - rec.lastDuration()) < 0.25,
            qPrintable(QStringLiteral("file %1 s, recording %2 s").arg(p.durationSec).arg(rec.lastDuration())));
        QVERIFY2(p.rms > 0.01, qPrintable(QString::number(p.rms)));
    }

    // The chosen microphone is recorded, not the default one; an unknown
    // choice records from the default input.
    void recordsTheChosenSource_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("playInto");
        QTest::addColumn<bool>("hears");
        QTest::newRow("default input") << QString() << QStringLiteral("micsink") << true;
        QTest::newRow("default ignores another mic") << QString() << QStringLiteral("mic2sink") << false;
        QTest::newRow("chosen mic") << QStringLiteral("mic2") << QStringLiteral("mic2sink") << true;
        QTest::newRow("chosen mic ignores default") << QStringLiteral("mic2") << QStringLiteral("micsink") << false;
        QTest::newRow("unknown falls back to default")
            << QStringLiteral("no-such-mic") << QStringLiteral("micsink") << true;
    }
    void recordsTheChosenSource()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, playInto);
        QFETCH(bool, hears);
        AppSettings::shared().setMicUniqueID(chosen);
        AudioRecorder rec;
        const QString path = rec.start();
        {
            Playback tone(playInto, m_tone);
            // Expected sound: poll until the tone shows; otherwise wait a fixed time while it
            // plays into the other sink.
            if (hears)
                QTRY_VERIFY_WITH_TIMEOUT(loudest(rec) > 0.5f, kWaitMs);
            else
                QTest::qWait(1500); // the tone plays meanwhile; nothing must arrive
        }
        // When sound is expected, audio captured just before playback ended gets 300 ms to arrive;
        // the silent case stops at once.
        QTest::qWait(hears ? 300 : 0);
        rec.stop();
        const M4aProbe p = M4aProbe::read(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        if (hears)
            QVERIFY2(p.rms > 0.05, qPrintable(QString::number(p.rms)));
        else
            QVERIFY2(p.rms < 0.001, qPrintable(QString::number(p.rms)));
    }

    // Unplugging the microphone mid-recording ends capture; the file holds
    // what was captured, and the next recording starts from the default input.
    void vanishedMicrophoneEndsRecordingCleanly()
    {
        // A fresh source just for this test, so unloading it leaves mic and mic2 for the others.
        const int module = addMicrophone(QStringLiteral("mic3"));
        QVERIFY(module >= 0);
        AppSettings::shared().setMicUniqueID(QStringLiteral("mic3"));
        AudioRecorder rec;
        QSignalSpy lost(&rec, &AudioRecorder::inputLost);
        const QString path = rec.start();
        {
            Playback tone(QStringLiteral("mic3sink"), m_tone);
            QTRY_VERIFY_WITH_TIMEOUT(loudest(rec) > 0.5f, kWaitMs);
            QTest::qWait(500);
            bool ok = false;
            // Only the remap source is unloaded, which simulates unplugging; the mic3sink null
            // sink stays and is unloaded in cleanup.
            run(QStringLiteral("pactl"), { QStringLiteral("unload-module"), QString::number(module) }, &ok);
            QVERIFY(ok);
            // Dropped from the list so cleanup does not try to unload it a second time.
            m_modules.removeAll(module);
            QVERIFY(lost.wait(kWaitMs));
        }
        // Losing the input does not end the recording by itself; the owner's stop() still has to
        // close it.
        QVERIFY(rec.isRecording());
        rec.stop();
        QVERIFY(!rec.isRecording());
        const M4aProbe p = M4aProbe::read(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        // At least the 0.5 s waited after the tone arrived, and no longer than the recording
        // itself.
        QVERIFY2(p.durationSec > 0.4 && p.durationSec < rec.lastDuration() + 0.1,
            qPrintable(QString::number(p.durationSec)));
        QVERIFY2(p.rms > 0.05, qPrintable(QString::number(p.rms)));

        // mic3 is still the saved choice but no longer exists, so this start has to fall back to
        // the default input.
        const QString next = rec.start();
        QVERIFY(rec.isRecording());
        QSignalSpy levels(&rec, &AudioRecorder::levelChanged);
        QVERIFY(levels.wait(kWaitMs)); // audio arrives from the default input
        rec.stop();
        QVERIFY(M4aProbe::read(next).ok);
    }

    void noSoundServerIsAClearErrorAndLeavesNoFile()
    {
        const QByteArray saved = qgetenv("PULSE_SERVER");
        // Points the client at a socket path inside the temp folder where nothing listens.
        qputenv("PULSE_SERVER", QFile::encodeName(m_media.filePath(QStringLiteral("no-such-socket"))).prepend("unix:"));
        // The capture is created after the variable has been changed.
        PulseAudioCapture nowhere;
        AudioRecorder rec(&nowhere);
        const QStringList before = recordingsOnDisk();
        // The source opens off the caller's thread: the failure comes as a signal.
        QSignalSpy failed(&rec, &AudioRecorder::startFailed);
        rec.start();
        const bool signalled = failed.wait(kWaitMs);
        // Queried before the variable is restored, so the listing also sees no server.
        const QList<AudioRecorder::InputDevice> inputs = AudioRecorder::availableInputs(nowhere);
        // Restored before any check, since a failed QVERIFY returns at once and would leave later
        // tests without a server.
        qputenv("PULSE_SERVER", saved);
        QVERIFY(signalled);
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed.first().at(0).toString().isEmpty());
        // The second argument is true here, which selects the microphone message.
        QVERIFY(failed.first().at(1).toBool()); // no sound server: the microphone message
        QVERIFY(!rec.isRecording());
        // A failed start must leave no file behind.
        QCOMPARE(recordingsOnDisk(), before);
        QCOMPARE(inputs, QList<AudioRecorder::InputDevice>());
    }

    void listsMicrophonesWithoutMonitors()
    {
        const QList<AudioRecorder::InputDevice> inputs = AudioRecorder::availableInputs();
        // "Microphone" is the description the test environment gives the default source; mic2
        // carries the description set in addMicrophone.
        QVERIFY(inputs.contains(AudioRecorder::InputDevice { QStringLiteral("mic"), QStringLiteral("Microphone") }));
        QVERIFY(inputs.contains(AudioRecorder::InputDevice { QStringLiteral("mic2"), QStringLiteral("mic2") }));
        for (const auto &input : inputs)
            QVERIFY2(!input.uniqueID.endsWith(QLatin1String(".monitor")), qPrintable(input.uniqueID));
    }
};

TALVONA_TEST_MAIN(AudioRecorderPulseTest)
#include "AudioRecorderPulseTest.moc"
