#include "Core/Audio/AudioRecorder.h"
#include "Core/Probes/PermissionManager.h"
#include "Platform/System/LinuxPermissionProbe.h"
#include "ScopedEnv.h"
#include "Services/Dictation/PipelineCoordinator.h"
#include "SilentSocketServer.h"
#include "Storage/Settings/AppPaths.h"
#include "TestSupport.h"

#include <QDir>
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

    // Beats every 2 ms while running; longest() is the longest wait of the event loop.
    struct Beat
    {
        QElapsedTimer clock;
        QTimer timer;
        qint64 last = 0;
        qint64 longestGap = 0;

        Beat()
        {
            clock.start();
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, [this] {
                const qint64 now = clock.elapsed();
                longestGap = qMax(longestGap, now - last);
                last = now;
            });
            timer.start(2);
        }
    };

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

    // A press in the first moments after launch, the sound server hung: the
    // probe has no answer yet, which refuses nothing; the recording starts at
    // once, the recorder tries the microphone off the interface thread, and
    // only its real failure to open it brings the microphone message.
    // (Runs first, while the probe's first attempt is still open.)
    void pressAtLaunchNeverWaitsAndReportsTheMicrophone()
    {
        QCOMPARE(PermissionProbe::shared().microphoneAnswer(), PermissionProbe::Answer::Unknown);
        PipelineCoordinator::Dependencies deps;
        deps.injector.prepare = [] {};
        deps.injector.releasePrepared = [] {};
        deps.playRecordStart = [] {};
        deps.ensureFreshToken = []() -> QCoro::Task<void> { co_return; };
        PipelineCoordinator c(std::move(deps));
        const QStringList before
            = QDir(AppPaths::privateTempDir()).entryList({ QStringLiteral("talvona-*.m4a") }, QDir::Files);

        Beat beat;
        QElapsedTimer press;
        press.start();
        c.startRecording();
        const qint64 pressMs = press.elapsed();
        QCOMPARE(c.state().kind, PipelineCoordinator::State::Kind::Recording);
        QVERIFY(c.recorder().isRecording());
        QTRY_COMPARE_WITH_TIMEOUT(c.state().kind, PipelineCoordinator::State::Kind::Error, 20000);
        beat.timer.stop();

        // The recorder's connection attempt lasts seconds; none of it here.
        QVERIFY2(pressMs < 100, qPrintable(QStringLiteral("the press took %1 ms").arg(pressMs)));
        QVERIFY2(beat.longestGap < 500, qPrintable(QStringLiteral("event loop stalled %1 ms").arg(beat.longestGap)));
        QVERIFY2(
            c.state().message.startsWith(QStringLiteral("Нет доступа к микрофону")), qPrintable(c.state().message));
        QVERIFY(!c.recorder().isRecording());
        QCOMPARE(QDir(AppPaths::privateTempDir()).entryList({ QStringLiteral("talvona-*.m4a") }, QDir::Files), before);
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
