#include "Core/Audio/AacFileWriter.h"
#include "M4aProbe.h"
#include "TestSupport.h"
#include "Tone.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <vector>

class AacFileWriterTest : public QObject
{
    Q_OBJECT

private slots:
    // The file must come out as MPEG-4 AAC at the asked rate and channel count,
    // with every sample fed in (chunk sizes that do not line up with the
    // encoder's 1024-sample frames included) and the signal's loudness.
    void writesDecodableFile_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("frames");
        QTest::newRow("dictation 16k mono, 160-frame chunks") << 16000 << 1 << 160 << 16000;
        QTest::newRow("16k mono, 1-frame chunks") << 16000 << 1 << 1 << 5000;
        QTest::newRow("16k mono, chunks larger than a frame") << 16000 << 1 << 3001 << 24007;
        QTest::newRow("meeting 48k stereo") << 48000 << 2 << 480 << 48000;
    }
    void writesDecodableFile()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, chunk);
        QFETCH(int, frames);
        const QString path
            = m_dir.filePath(QStringLiteral("out-%1.m4a").arg(QTest::currentDataTag()).replace(' ', '_'));
        const auto audio = tone::sine(frames, channels, rate, 440, 0.5);

        AacFileWriter w;
        w.open(path, { rate, channels, { 64000, 48000, 32000 } });
        QCOMPARE(w.bitRate(), 64000);
        for (int at = 0; at < frames; at += chunk) {
            const int n = std::min(chunk, frames - at);
            QVERIFY(w.write(audio.data() + size_t(at) * size_t(channels), n));
        }
        QCOMPARE(w.framesWritten(), frames);
        QVERIFY(w.finish());
        QVERIFY(!w.isOpen());

        const M4aProbe p = M4aProbe::read(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY2(p.container.contains(QLatin1String("m4a")), qPrintable(p.container));
        QCOMPARE(p.codec, QStringLiteral("aac"));
        QCOMPARE(p.sampleRate, rate);
        QCOMPARE(p.channels, channels);
        QVERIFY2(std::abs(p.durationSec - double(frames) / rate) < 0.05, qPrintable(QString::number(p.durationSec)));
        // The encoder's priming is trimmed by the file's edit list; what comes
        // back is what went in, give or take one frame of padding.
        QVERIFY2(std::abs(p.decodedFrames - frames) <= 1024, qPrintable(QString::number(p.decodedFrames)));
        // A 0.5 sine has an RMS of 0.354.
        QVERIFY2(std::abs(p.rms - 0.354) < 0.04, qPrintable(QString::number(p.rms)));
    }

    // Less audio than one encoder frame must still come out as an AAC track
    // (the last, partial frame has to be flushed, or the file has no audio).
    void shorterThanOneFrameStillHasAudio()
    {
        const QString path = m_dir.filePath(QStringLiteral("tiny.m4a"));
        const auto audio = tone::sine(100, 1, 16000, 440, 0.5);
        AacFileWriter w;
        w.open(path, {});
        QVERIFY(w.write(audio.data(), 100));
        QVERIFY(w.finish());
        const M4aProbe p = M4aProbe::read(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.codec, QStringLiteral("aac"));
        QVERIFY(p.decodedFrames > 0);
    }

    // finish() twice, or the destructor after finish(), must not write the
    // index again or touch a closed file.
    void finishIsIdempotentAndDestructorCompletes()
    {
        const QString path = m_dir.filePath(QStringLiteral("dtor.m4a"));
        {
            AacFileWriter w;
            w.open(path, {});
            const auto audio = tone::sine(8000, 1, 16000, 300, 0.3);
            w.write(audio.data(), 8000);
        } // never finished explicitly
        const M4aProbe p = M4aProbe::read(path);
        QVERIFY2(p.ok, qPrintable(p.error));
        QVERIFY(std::abs(p.durationSec - 0.5) < 0.05);

        AacFileWriter w;
        w.open(path, {});
        QVERIFY(w.finish());
        QVERIFY(w.finish());
        QVERIFY(!w.write(nullptr, 0));
    }

    void openFailureThrowsAndLeavesNothingOpen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("rate");
        QTest::newRow("missing folder") << QStringLiteral("/nonexistent-folder/x.m4a") << 16000;
        QTest::newRow("zero rate") << QStringLiteral("zero.m4a") << 0;
    }
    void openFailureThrowsAndLeavesNothingOpen()
    {
        QFETCH(QString, path);
        QFETCH(int, rate);
        const QString full = QDir::isAbsolutePath(path) ? path : m_dir.filePath(path);
        AacFileWriter w;
        bool threw = false;
        try {
            w.open(full, { rate, 1, { 64000 } });
        } catch (const AacFileWriter::Error &e) {
            threw = true;
            QVERIFY(!QString::fromUtf8(e.what()).isEmpty());
        }
        QVERIFY(threw);
        QVERIFY(!w.isOpen());
        QVERIFY(w.finish());
    }

private:
    QTemporaryDir m_dir;
};

TALVONA_TEST_MAIN(AacFileWriterTest)
#include "AacFileWriterTest.moc"
