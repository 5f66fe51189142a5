/*
 * Tests AudioRecorder against FakeAudioCapture, so they need no sound server. script() rebuilds
 * the fake with a default stereo "mic", a monitor source and a mono "usb" input, and init() also
 * clears the saved microphone choice and any leftover recordings before each test. A test starts a
 * recorder on the fake, pushes interleaved float frames through feed() as a capture thread would,
 * stops, and then checks the file with M4aProbe, the fake's call log, the emitted signals or the
 * level window. errorKind turns exceptions thrown by start() into short labels, which lets the
 * failure cases be table-driven.
 */
#include "Core/Audio/AudioRecorder.h"
#include "FakeAudioCapture.h"
#include "M4aProbe.h"
#include "Storage/Settings/AppPaths.h"
#include "Storage/Settings/AppSettings.h"
#include "TestSupport.h"
#include "Tone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Feeds `audio` in deliveries of `chunk` frames, as a capture thread would.
void feed(FakeAudioCapture &capture, const std::vector<float> &audio, int channels, int chunk)
{
    // A trailing partial frame is dropped. For example, 4800 stereo frames (9600 samples) in
    // chunks of 480 give ten deliveries.
    const int frames = int(audio.size()) / channels;
    for (int at = 0; at < frames; at += chunk)
        capture.deliver(audio.data() + size_t(at) * size_t(channels), std::min(chunk, frames - at));
}

QStringList recordingsOnDisk()
{
    return QDir(AppPaths::privateTempDir())
        .entryList({ QStringLiteral("talvona-*") }, QDir::Files | QDir::Hidden | QDir::System);
}

// Runs call and names the exception it throws, or returns "none". Catch clauses are tried in
// order, so the recorder's own error types must come before std::exception; any AudioDeviceError
// kind other than the two named ones becomes "device".
QString errorKind(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AudioRecorder::AudioDeviceError &e) {
        switch (e.kind()) {
        case AudioRecorder::AudioDeviceError::Kind::MicNotAuthorized:
            return QStringLiteral("micNotAuthorized");
        case AudioRecorder::AudioDeviceError::Kind::EngineUnavailable:
            return QStringLiteral("engineUnavailable");
        default:
            return QStringLiteral("device");
        }
    } catch (const AudioCaptureError &) {
        return QStringLiteral("capture");
    } catch (const std::exception &) {
        return QStringLiteral("other");
    }
    return QStringLiteral("none");
}

} // namespace

class AudioRecorderTest : public QObject
{
    Q_OBJECT

private:
    // Owned by the test and rebuilt by script(); recorders only borrow it, and each recorder is a
    // local that dies before the fake is replaced.
    std::unique_ptr<FakeAudioCapture> m_capture;

    void script()
    {
        m_capture = std::make_unique<FakeAudioCapture>();
        // The third argument to source() marks the entry as a monitor, which recorders must never
        // list or open.
        m_capture->sourceList = { FakeAudioCapture::source(QStringLiteral("mic"), 48000, 2),
            FakeAudioCapture::source(QStringLiteral("speakers.monitor"), 48000, 2, true),
            FakeAudioCapture::source(QStringLiteral("usb"), 44100, 1) };
        m_capture->defaultSource = QStringLiteral("mic");
    }

private slots:
    void init()
    {
        script();
        AppSettings::shared().setMicUniqueID(QString());
        // Files left over from earlier tests would break the empty-folder checks.
        for (const QString &name : recordingsOnDisk())
            QFile::remove(AppPaths::privateTempDir() + QLatin1Char('/') + name);
    }

    void levelFormula_data()
    {
        QTest::addColumn<QVector<float>>("samples");
        QTest::addColumn<int>("stride");
        QTest::addColumn<double>("expected");
        QTest::newRow("silence") << QVector<float>(1024, 0.0f) << 1 << 0.0;
        QVector<float> square(1024);
        for (int i = 0; i < square.size(); ++i)
            square[i] = (i % 2) ? 1.0f : -1.0f;
        QTest::newRow("full-scale square") << square << 1 << 1.0;
        // The expected value maps decibels from -60..0 onto 0..1: an RMS of about 0.01 is about
        // -40 dB, and (-40 + 60) / 60 is about 0.333.
        QTest::newRow("rms 0.01") << QVector<float>(1024, 0.01f) << 1 << (20 * std::log10(0.0100001) + 60) / 60;
        QTest::newRow("no frames") << QVector<float>() << 1 << 0.0;
        QVector<float> nan(16, 0.5f);
        nan[3] = std::numeric_limits<float>::quiet_NaN();
        // A single NaN makes the whole level 0 rather than NaN.
        QTest::newRow("not a number") << nan << 1 << 0.0;
        QVector<float> interleaved;
        for (int i = 0; i < 512; ++i)
            interleaved << 0.01f << 1.0f; // only the first channel counts
        // With stride 2, only every other sample (the first channel) is measured; the loud 1.0
        // samples are ignored.
        QTest::newRow("first channel of two") << interleaved << 2 << (20 * std::log10(0.0100001) + 60) / 60;
    }
    void levelFormula()
    {
        QFETCH(QVector<float>, samples);
        QFETCH(int, stride);
        QFETCH(double, expected);
        // The frame count is the sample count divided by stride.
        const float level = AudioRecorder::levelOf(samples.constData(), samples.size() / stride, stride);
        QVERIFY2(std::abs(level - expected) < 1e-4, qPrintable(QString::number(level)));
    }

    // Levels are measured per 1024 input frames whatever size the deliveries
    // have, and the window keeps the last 32 in arrival order.
    void levelsKeepTheLast32InOrder()
    {
        AudioRecorder rec(m_capture.get());
        rec.start();
        std::vector<float> audio;
        QList<float> expected;
        for (int block = 0; block < 40; ++block) {
            // Every block gets a different amplitude (0.002 up to 0.08), so a level out of order
            // would show.
            const float amp = 0.002f * float(block + 1);
            for (int i = 0; i < 1024; ++i)
                audio.insert(audio.end(), { amp, 0.9f }); // second channel loud, must not count
            // 40 blocks against a window of 32: only blocks 8..39 should remain.
            if (block >= 8)
                expected << AudioRecorder::levelFromMeanSquare(double(amp) * amp);
        }
        // 480-frame deliveries do not divide 1024, so the recorder must carry partial blocks over
        // from one delivery to the next.
        feed(*m_capture, audio, 2, 480);
        // Levels arrive through queued signals, so the checks poll.
        QTRY_COMPARE(rec.levels().size(), 32);
        // The window may reach 32 entries before block 39 has landed, so the last value is waited
        // for too.
        QTRY_VERIFY(std::abs(rec.levels().last() - expected.last()) < 1e-5f);
        const QList<float> got = rec.levels();
        for (int i = 0; i < 32; ++i)
            QVERIFY2(std::abs(got[i] - expected[i]) < 1e-5f, qPrintable(QStringLiteral("entry %1").arg(i)));
        QCOMPARE(rec.level(), got.last());

        QSignalSpy levelsSpy(&rec, &AudioRecorder::levelsChanged);
        rec.stop();
        // stop() resets the window to 32 zeros and announces this with exactly one levelsChanged.
        QCOMPARE(rec.levels(), QList<float>(32, 0.0f));
        QCOMPARE(rec.level(), 0.0f);
        QCOMPARE(levelsSpy.count(), 1);
    }

    // A level measured just before stop() may still be queued; it must not
    // move the meter of a stopped recorder.
    void levelQueuedBeforeStopIsDropped()
    {
        AudioRecorder rec(m_capture.get());
        rec.start();
        feed(*m_capture, tone::sine(4096, 2, 48000, 440, 0.5), 2, 1024);
        rec.stop();
        // Posted events are flushed after stop(), so any level queued by the feed is delivered now
        // and must be ignored.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(rec.level(), 0.0f);
        QCOMPARE(rec.levels(), QList<float>(32, 0.0f));
    }

    void secondStartAndSecondStopChangeNothing()
    {
        AudioRecorder rec(m_capture.get());
        QSignalSpy recordingSpy(&rec, &AudioRecorder::isRecordingChanged);
        const QString first = rec.start();
        // A second start returns the running recording's path without opening the device again, as
        // the log shows.
        QCOMPARE(rec.start(), first);
        QCOMPARE(rec.lastFileURL(), first);
        QCOMPARE(m_capture->log(), QStringLiteral("connect;open:mic@48000x2"));
        rec.prewarm(); // ignored while recording
        feed(*m_capture, tone::sine(4800, 2, 48000, 440, 0.5), 2, 480);
        rec.stop();
        const double duration = rec.lastDuration();
        QVERIFY(duration > 0);
        // The second stop must leave the duration, the path and the capture log unchanged.
        rec.stop();
        QCOMPARE(rec.lastDuration(), duration);
        QCOMPARE(rec.lastFileURL(), first);
        QCOMPARE(m_capture->log(), QStringLiteral("connect;open:mic@48000x2;stop"));
        // One change for start and one for the first stop only.
        QCOMPARE(recordingSpy.count(), 2);
    }

    void fileIsNamedBySecondsInPrivateFolder()
    {
        // The file name's seconds must fall between these two clock readings.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        AudioRecorder rec(m_capture.get());
        const QString path = rec.start();
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        rec.stop();
        const QFileInfo info(path);
        QCOMPARE(info.absolutePath(), QFileInfo(AppPaths::privateTempDir()).absoluteFilePath());
        const auto match = QRegularExpression(QStringLiteral("^talvona-(\\d+)\\.m4a$")).match(info.fileName());
        QVERIFY2(match.hasMatch(), qPrintable(info.fileName()));
        const qint64 secs = match.captured(1).toLongLong();
        QVERIFY(secs >= before && secs <= after);
        // 0x0077 covers every group and other permission bit: the folder must be private to its
        // owner.
        QCOMPARE(QFileInfo(info.absolutePath()).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(info.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }

    // Two recordings in one second: the second must not overwrite (or write
    // through a link planted at) a file with the same name.
    void sameSecondNameDoesNotOverwrite()
    {
        const QString dir = AppPaths::privateTempDir();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QStringList taken;
        // The names for this second and the next two are taken, so whichever second start() lands
        // in, its plain name already exists.
        for (qint64 s = now; s <= now + 2; ++s) {
            const QString path = dir + QLatin1Char('/') + AudioRecorder::fileNameFor(s);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier recording");
            taken << path;
        }
        // The link target is removed first; if it exists afterwards, something was written through
        // a link.
        const QString victim = QDir(QDir::tempPath()).filePath(QStringLiteral("victim.txt"));
        QFile::remove(victim);
        // Links are planted at the "-2" names for the first two seconds.
        QVERIFY(QFile::link(victim, dir + QStringLiteral("/talvona-%1-2.m4a").arg(now)));
        QVERIFY(QFile::link(victim, dir + QStringLiteral("/talvona-%1-2.m4a").arg(now + 1)));

        AudioRecorder rec(m_capture.get());
        const QString path = rec.start();
        feed(*m_capture, tone::sine(4800, 2, 48000, 440, 0.5), 2, 480);
        rec.stop();
        QVERIFY2(!taken.contains(path), qPrintable(path));
        QVERIFY2(QFileInfo(path).fileName().startsWith(QStringLiteral("talvona-")), qPrintable(path));
        QVERIFY(!QFileInfo(path).isSymLink());
        for (const QString &p : taken) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier recording"));
        }
        QVERIFY(!QFile::exists(victim));
        QVERIFY(M4aProbe::read(path).ok);
    }

    // Whatever the input format, the file is AAC 16 kHz mono with the audio's
    // length and loudness (a stereo downmix must not add the channels up).
    void writesResampledMonoFile_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("48k stereo") << 48000 << 2;
        QTest::newRow("44.1k mono") << 44100 << 1;
        QTest::newRow("16k mono") << 16000 << 1;
    }
    void writesResampledMonoFile()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        m_capture->sourceList = { FakeAudioCapture::source(QStringLiteral("mic"), rate, channels) };
        AudioRecorder rec(m_capture.get());
        const QString path = rec.start();
        // One second of audio in 10 ms deliveries, for example 441 frames at 44.1 kHz.
        feed(*m_capture, tone::sine(rate, channels, rate, 440, 0.5), channels, rate / 100);
        rec.stop();
        const M4aProbe p = M4aProbe::read(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.codec, QStringLiteral("aac"));
        QCOMPARE(p.sampleRate, 16000);
        QCOMPARE(p.channels, 1);
        QVERIFY2(std::abs(p.durationSec - 1.0) < 0.06, qPrintable(QString::number(p.durationSec)));
        // A 0.5 sine has an RMS of 0.5 / sqrt(2), about 0.354; adding stereo channels instead of
        // mixing them would double that.
        QVERIFY2(std::abs(p.rms - 0.354) < 0.04, qPrintable(QString::number(p.rms)));
    }

    // Every start failure leaves nothing running and no file, and does not
    // stand in the way of the next start.
    void startFailureLeavesNothingBehind_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no sound server") << 0 << QStringLiteral("micNotAuthorized");
        QTest::newRow("only monitor sources") << 1 << QStringLiteral("micNotAuthorized");
        QTest::newRow("default source unknown") << 2 << QStringLiteral("engineUnavailable");
        QTest::newRow("source without a format") << 3 << QStringLiteral("engineUnavailable");
        QTest::newRow("stream refused") << 4 << QStringLiteral("capture");
    }
    void startFailureLeavesNothingBehind()
    {
        QFETCH(int, fault);
        QFETCH(QString, expected);
        // Fault codes follow the table rows: no server, monitors only, unknown default, a source
        // without a sample rate, a refused stream.
        switch (fault) {
        case 0:
            m_capture->serverAvailable = false;
            break;
        case 1:
            m_capture->sourceList = { FakeAudioCapture::source(QStringLiteral("speakers.monitor"), 48000, 2, true) };
            break;
        case 2:
            m_capture->defaultSource = QStringLiteral("gone");
            break;
        case 3:
            // Entry 0 is the default "mic"; a sample rate of 0 stands for a source that offers no
            // format.
            m_capture->sourceList[0].sampleRate = 0;
            break;
        case 4:
            m_capture->openError = QStringLiteral("Access denied");
            break;
        }
        AudioRecorder rec(m_capture.get());
        QSignalSpy recordingSpy(&rec, &AudioRecorder::isRecordingChanged);
        QCOMPARE(errorKind([&] { rec.start(); }), expected);
        QVERIFY(!rec.isRecording());
        // A failed start never reports recording at any point.
        QCOMPARE(recordingSpy.count(), 0);
        // Even a failed start leaves lastFileURL set.
        QVERIFY(!rec.lastFileURL().isEmpty());
        QVERIFY(!m_capture->streaming());
        QCOMPARE(recordingsOnDisk(), QStringList());

        // A fresh fake and recorder must start and record normally after the failure.
        script();
        AudioRecorder again(m_capture.get());
        const QString path = again.start();
        QVERIFY(again.isRecording());
        feed(*m_capture, tone::sine(4800, 2, 48000, 440, 0.5), 2, 480);
        again.stop();
        QVERIFY(M4aProbe::read(path).ok);
    }

    void errorsExplainThemselves()
    {
        m_capture->serverAvailable = false;
        AudioRecorder rec(m_capture.get());
        try {
            rec.start();
            QFAIL("start succeeded without a sound server");
        } catch (const std::exception &e) {
            // The message must mention the microphone ("микрофон") in Russian.
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("микрофон")));
        }
    }

    // The chosen microphone when connected, otherwise the default input; the
    // choice is read again at every start.
    void inputChoiceIsReadAtEveryStart_data()
    {
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none chosen") << QStringList { QString() } << QStringLiteral("open:mic@48000x2");
        QTest::newRow("connected") << QStringList { QStringLiteral("usb") } << QStringLiteral("open:usb@44100x1");
        QTest::newRow("unplugged") << QStringList { QStringLiteral("headset") } << QStringLiteral("open:mic@48000x2");
        QTest::newRow("chosen, then cleared")
            << QStringList { QStringLiteral("usb"), QString() } << QStringLiteral("open:usb@44100x1;open:mic@48000x2");
        QTest::newRow("chosen, then unplugged one") << QStringList { QStringLiteral("usb"), QStringLiteral("headset") }
                                                    << QStringLiteral("open:usb@44100x1;open:mic@48000x2");
    }
    void inputChoiceIsReadAtEveryStart()
    {
        QFETCH(QStringList, choices);
        QFETCH(QString, expected);
        AudioRecorder rec(m_capture.get());
        QStringList opened;
        for (const QString &choice : choices) {
            AppSettings::shared().setMicUniqueID(choice);
            // Cleared for every choice, so only the opens done by this start are collected.
            m_capture->clearLog();
            rec.start();
            rec.stop();
            // Log entries are separated by ';'; only the "open:" entries are kept.
            for (const QString &entry : m_capture->log().split(QLatin1Char(';')))
                if (entry.startsWith(QLatin1String("open:")))
                    opened << entry;
        }
        QCOMPARE(opened.join(QLatin1Char(';')), expected);
    }

    // The input vanishing mid-recording ends capture with a complete file of
    // what was captured; the owner's stop() still closes the recording.
    void vanishedInputEndsCaptureCleanly()
    {
        AudioRecorder rec(m_capture.get());
        QSignalSpy lost(&rec, &AudioRecorder::inputLost);
        const QString path = rec.start();
        // 24000 frames at 48 kHz are 0.5 s of audio.
        feed(*m_capture, tone::sine(24000, 2, 48000, 440, 0.5), 2, 480);
        // The fake ends its stream with a reason, which inputLost must pass on.
        QVERIFY(m_capture->endStream(QStringLiteral("Entity killed")));
        QVERIFY(lost.wait(5000));
        QCOMPARE(lost.first().first().toString(), QStringLiteral("Entity killed"));
        QVERIFY(rec.isRecording());
        QCOMPARE(rec.level(), 0.0f);

        // The file is already finalised once the input is lost, before stop() is called.
        const M4aProbe early = M4aProbe::read(path); // complete before stop()
        QVERIFY2(early.ok, qPrintable(early.error));
        QVERIFY2(std::abs(early.durationSec - 0.5) < 0.06, qPrintable(QString::number(early.durationSec)));

        rec.stop();
        QVERIFY(!rec.isRecording());
        QVERIFY(rec.lastDuration() > 0);
        const M4aProbe after = M4aProbe::read(path);
        QVERIFY2(after.ok, qPrintable(after.error));
        // stop() after the loss must not add any audio to the file.
        QCOMPARE(after.decodedFrames, early.decodedFrames);
    }

    void destroyingWhileRecordingCompletesTheFile()
    {
        QString path;
        {
            AudioRecorder rec(m_capture.get());
            path = rec.start();
            feed(*m_capture, tone::sine(24000, 2, 48000, 440, 0.5), 2, 480);
        }
        // Destruction has to stop the capture stream as well as finish the file.
        QVERIFY(!m_capture->streaming());
        const M4aProbe p = M4aProbe::read(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY(p.durationSec > 0.4);
    }

    void availableInputsLeaveOutMonitors()
    {
        const QList<AudioRecorder::InputDevice> expected { { QStringLiteral("mic"), QStringLiteral("mic device") },
            { QStringLiteral("usb"), QStringLiteral("usb device") } };
        // Monitors are left out, and descriptions are whatever the fake reports ("<name> device").
        QCOMPARE(AudioRecorder::availableInputs(*m_capture), expected);
        m_capture->serverAvailable = false;
        // Without a server the list is empty rather than an error.
        QCOMPARE(AudioRecorder::availableInputs(*m_capture), QList<AudioRecorder::InputDevice>());
    }
};

TALVONA_TEST_MAIN(AudioRecorderTest)
#include "AudioRecorderTest.moc"
