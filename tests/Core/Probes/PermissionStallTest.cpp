#include "Core/Probes/PermissionManager.h"
#include "Platform/System/LinuxPermissionProbe.h"
#include "ScopedEnv.h"
#include "SilentSocketServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

// The real probe against a sound server that takes the connection and never
// answers: the interface thread must keep running while the permission flags
// are refreshed as often as the windows do it.
class PermissionStallTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SilentSocketServer> m_server;
    std::unique_ptr<ScopedEnv> m_pulse;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("pulse.sock"));
        m_server = std::make_unique<SilentSocketServer>(path);
        QVERIFY(m_server->ok());
        m_pulse = std::make_unique<ScopedEnv>("PULSE_SERVER", "unix:" + QFile::encodeName(path));
        PermissionProbe::install(std::make_unique<LinuxPermissionProbe>());
    }

    void refreshNeverStallsOnAHungSoundServer()
    {
        PermissionManager manager;
        QElapsedTimer clock;
        clock.start();
        qint64 longestRefresh = 0;
        qint64 longestGap = 0;
        qint64 lastBeat = 0;
        // A beat every few milliseconds shows any wait of the event loop;
        // refreshes come faster than any window asks for them.
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longestGap = qMax(longestGap, now - lastBeat);
            lastBeat = now;
        });
        QTimer refresher;
        QObject::connect(&refresher, &QTimer::timeout, [&] {
            QElapsedTimer one;
            one.start();
            manager.refresh();
            longestRefresh = qMax(longestRefresh, one.elapsed());
        });
        beat.start(2);
        refresher.start(50);
        manager.refresh();
        QTest::qWait(3000);
        beat.stop();
        refresher.stop();

        // A hung server used to cost 1.5 s per refresh; the bounds leave room for a busy machine.
        QVERIFY2(longestRefresh < 100, qPrintable(QStringLiteral("refresh took %1 ms").arg(longestRefresh)));
        QVERIFY2(longestGap < 500, qPrintable(QStringLiteral("event loop stalled %1 ms").arg(longestGap)));
        // Nothing answered, so nothing is granted; the recorder start reports the microphone.
        QVERIFY(!manager.micGranted());
    }
};

TALVONA_TEST_MAIN(PermissionStallTest)
#include "PermissionStallTest.moc"
