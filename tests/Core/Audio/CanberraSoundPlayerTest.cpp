// Plays the cues through the test environment's sound server and listens to
// the default sink's monitor (scripts/with-test-env.sh).
#include "Platform/Audio/CanberraSoundPlayer.h"
#include "Platform/Audio/PulseAudioCapture.h"
#include "TestSupport.h"

#include <QProcess>
#include <QtTest>

#include <cmath>
#include <mutex>

namespace {

// Sum of squares of everything the default sink played while it listened.
double playedEnergy(const QString &name, double volume)
{
    PulseAudioCapture capture;
    std::mutex mutex;
    double energy = 0;
    AudioCapture::StreamRequest request;
    request.sourceName = QStringLiteral("speakers.monitor");
    request.sampleRate = 44100;
    request.channels = 2;
    AudioCapture::StreamCallbacks callbacks;
    callbacks.onData = [&](const float *data, int frames) {
        double sum = 0;
        for (int i = 0; i < frames * 2; ++i)
            sum += double(data[i]) * data[i];
        std::lock_guard lock(mutex);
        energy += sum;
    };
    auto stream = capture.openStream(request, std::move(callbacks));
    CanberraSoundPlayer player;
    player.play(name, volume);
    QTest::qWait(2000); // the longest cue lasts about a second
    stream->stop();
    std::lock_guard lock(mutex);
    return energy;
}

} // namespace

class CanberraSoundPlayerTest : public QObject
{
    Q_OBJECT

    // A null sink renders in blocks as long as the longest latency asked of
    // it, so a cue could still sit in the sink when listening ends; endless
    // low-latency silence keeps it rendering in short periods, like hardware.
    QProcess m_silence;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test environment's sound server (scripts/with-test-env.sh)");
        m_silence.setStandardInputFile(QStringLiteral("/dev/zero"));
        m_silence.start(QStringLiteral("pacat"),
            { QStringLiteral("-p"), QStringLiteral("--raw"), QStringLiteral("--latency-msec=10"), QStringLiteral("-d"),
                QStringLiteral("speakers") });
        QVERIFY(m_silence.waitForStarted());
        // The monitor of a null sink delivers its very first audio late; one
        // throwaway listen gets that out of the way.
        playedEnergy(QStringLiteral("Tink"), 1.0);
    }

    void cleanupTestCase()
    {
        m_silence.kill();
        m_silence.waitForFinished(5000);
    }

    void playsKnownCuesOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("audible");
        QTest::newRow("Tink") << QStringLiteral("Tink") << 1.0 << true;
        QTest::newRow("Pop") << QStringLiteral("Pop") << 1.0 << true;
        QTest::newRow("unknown name") << QStringLiteral("Basso") << 1.0 << false;
        QTest::newRow("volume 0") << QStringLiteral("Pop") << 0.0 << false;
    }
    void playsKnownCuesOnly()
    {
        QFETCH(QString, name);
        QFETCH(double, volume);
        QFETCH(bool, audible);
        const double energy = playedEnergy(name, volume);
        if (audible)
            QVERIFY2(energy > 1.0, qPrintable(QString::number(energy)));
        else
            QVERIFY2(energy < 1e-6, qPrintable(QString::number(energy)));
    }

    // The quiet setting plays at 0.35 of the full amplitude.
    void volumeScalesTheAmplitude()
    {
        const double full = playedEnergy(QStringLiteral("Pop"), 1.0);
        const double quiet = playedEnergy(QStringLiteral("Pop"), 0.35);
        QVERIFY(full > 1.0);
        const double ratio = std::sqrt(quiet / full);
        QVERIFY2(std::abs(ratio - 0.35) < 0.05, qPrintable(QString::number(ratio)));
    }
};

TALVONA_TEST_MAIN(CanberraSoundPlayerTest)
#include "CanberraSoundPlayerTest.moc"
