#include "FakeRunningApps.h"
#include "Platform/Audio/PulseAudioCapture.h"
#include "Platform/Audio/PulseMicActivitySource.h"
#include "Services/Calls/CallDetectionService.h"
#include "Services/Calls/MicActivityMonitor.h"
#include "Storage/Settings/AppSettings.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A sound server of the test's own, which it may stop and start again: two
// microphones ("mic", the default, and "mic2") and speakers.
class PrivateSoundServer
{
public:
    PrivateSoundServer()
    {
        QFile pa(m_dir.filePath("server.pa"));
        if (pa.open(QIODevice::WriteOnly)) {
            pa.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                                    "load-module module-null-sink sink_name=speakers\n"
                                    "load-module module-null-sink sink_name=feed\n"
                                    "load-module module-remap-source master=feed.monitor source_name=mic\n"
                                    "load-module module-remap-source master=feed.monitor source_name=mic2\n"
                                    "set-default-sink speakers\n"
                                    "set-default-source mic\n")
                         .arg(socket())
                         .toUtf8());
        }
        QDir(m_dir.path()).mkdir("runtime");
    }
    ~PrivateSoundServer() { stop(); }

    QString socket() const { return m_dir.filePath("native"); }
    QString address() const { return "unix:" + socket(); }

    bool start()
    {
        m_server.setProgram("pulseaudio");
        m_server.setArguments({ "-n", "-F", m_dir.filePath("server.pa"), "--daemonize=no", "--exit-idle-time=-1",
            "--disallow-exit", "--use-pid-file=no", "--log-target=file:" + m_dir.filePath("server.log") });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
        // Off the session bus, whose sound-server name the session's own server holds.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        env.remove("DISPLAY");
        m_server.setProcessEnvironment(env);
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return false;
        for (int i = 0; i < 100; ++i) {
            if (pactl({ "info" }))
                return true;
            QTest::qWait(50);
        }
        QFile log(m_dir.filePath("server.log"));
        log.open(QIODevice::ReadOnly);
        qWarning().noquote() << "sound server did not start:" << m_server.readAllStandardError() << log.readAll();
        return false;
    }

    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }

    bool pactl(const QStringList &args) const
    {
        QProcess p;
        p.start("pactl", QStringList { "--server=" + address() } + args);
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private:
    // Short: a socket's path has room for about 100 bytes.
    QTemporaryDir m_dir { QStringLiteral("/tmp/tv-pa-XXXXXX") };
    QProcess m_server;
};

// Another program recording: parec under the given application name.
std::unique_ptr<QProcess> record(const QString &server, const QString &source, const QString &name)
{
    auto p = std::make_unique<QProcess>();
    p->setStandardOutputFile(QProcess::nullDevice());
    QStringList args { "-d", source, "--raw", "--latency-msec=50", "--property=application.name=" + name };
    if (!server.isEmpty())
        args.prepend("--server=" + server);
    p->start("parec", args);
    p->waitForStarted(5000);
    return p;
}

void end(std::unique_ptr<QProcess> &p)
{
    if (!p)
        return;
    p->kill();
    p->waitForFinished(5000);
    p.reset();
}

QStringList names(const MicActivity &a)
{
    QStringList out;
    for (const auto &c : a.clients)
        out << c.applicationName;
    out.sort();
    return out;
}

bool haveTools()
{
    return !QStandardPaths::findExecutable("pulseaudio").isEmpty() && !QStandardPaths::findExecutable("parec").isEmpty()
        && !QStandardPaths::findExecutable("pactl").isEmpty();
}

} // namespace

// Microphone use as a real sound server reports it, and the road from another
// program's recording to the offer to record the call.
class MicActivityPulseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!haveTools())
            QSKIP("pulseaudio, parec or pactl missing");
    }

    // Who counts: other programs on the default microphone, not monitors,
    // not another microphone, not this process; a change of the default is
    // followed.
    void followsRecordingStreamsOnTheDefaultMicrophone()
    {
        PrivateSoundServer server;
        QVERIFY(server.start());
        PulseMicActivitySource source(server.address());
        QList<MicActivity> deliveries;
        connect(&source, &MicActivitySource::changed, this, [&](const MicActivity &a) { deliveries << a; });
        source.start();
        QTRY_VERIFY(source.current().connected);
        QCOMPARE(source.current().defaultSource, QStringLiteral("mic"));
        QVERIFY(!source.current().inUse());

        auto zoom = record(server.address(), "mic", "zoom");
        QTRY_COMPARE(names(source.current()), QStringList { "zoom" });
        QVERIFY(deliveries.last().inUse());

        // A sink's monitor, another microphone and this process's own stream
        // do not count; a later stream on the default shows they were seen.
        auto monitor = record(server.address(), "speakers.monitor", "monitor-rec");
        auto other = record(server.address(), "mic2", "other-mic");
        PulseAudioCapture own(server.address());
        auto ownStream = own.openStream({ "mic", 16000, 1, 10, "own" }, {});
        auto marker = record(server.address(), "mic", "marker");
        QTRY_COMPARE(names(source.current()), (QStringList { "marker", "zoom" }));

        // The default input becomes a sink's monitor: nobody counts, whatever
        // the server does with the streams.
        QVERIFY(server.pactl({ "set-default-source", "speakers.monitor" }));
        QTRY_VERIFY(source.current().defaultSource == "speakers.monitor" && !source.current().inUse());

        end(zoom);
        end(marker);
        QTRY_VERIFY(!source.current().inUse());
        ownStream.reset();
        end(monitor);
        end(other);
    }

    // The server goes away mid-call and comes back: nobody counts as
    // recording meanwhile, and the new server's streams are seen.
    void survivesASoundServerRestart()
    {
        PrivateSoundServer server;
        QVERIFY(server.start());
        PulseMicActivitySource source(server.address());
        source.start();
        auto zoom = record(server.address(), "mic", "zoom");
        QTRY_VERIFY(source.current().inUse());

        server.stop();
        end(zoom);
        QTRY_VERIFY(!source.current().connected && !source.current().inUse());
        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(source.current().connected, 10000);
        zoom = record(server.address(), "mic", "zoom");
        QTRY_COMPARE(names(source.current()), QStringList { "zoom" });
        end(zoom);
    }

    // The test session's own sound server: a program named like Zoom starts
    // recording from the default microphone; 2.5 s after the monitor saw it,
    // the banner is asked for with Zoom's name.
    void anotherProgramsCallIsOfferedAfterTheDelay()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test session's sound server (scripts/with-test-env.sh)");
        AppSettings::shared().setCallDetectionEnabled(true);
        PulseMicActivitySource source;
        MicActivityMonitor mic(&source);
        QTRY_VERIFY(source.current().connected);
        FakeRunningApps apps;
        CallDetectionService detection(mic, {}, &apps);
        QElapsedTimer sinceBusy;
        connect(&mic, &MicActivityMonitor::micInUseChanged, this, [&](bool busy) {
            if (busy && !sinceBusy.isValid())
                sinceBusy.start();
        });
        QString offered;
        qint64 afterMs = -1;
        detection.onShowBanner = [&](const QString &app, CallDetectionService::Confidence c) {
            offered = app + (c == CallDetectionService::Confidence::high ? ":high" : ":low");
            afterMs = sinceBusy.isValid() ? sinceBusy.elapsed() : -1;
        };
        QVERIFY2(!mic.micInUse(), "another test records from the microphone");

        auto zoom = record(QString(), "@DEFAULT_SOURCE@", "ZOOM VoiceEngine");
        QTRY_VERIFY(mic.micInUse());
        QVERIFY(mic.recordingApps().contains("ZOOM VoiceEngine"));
        QTRY_VERIFY_WITH_TIMEOUT(!offered.isEmpty(), 8000);
        QCOMPARE(offered, QStringLiteral("Zoom:high"));
        QVERIFY2(afterMs >= CallDetectionService::evalDebounceMs - 50 && afterMs < 4500,
            qPrintable(QString::number(afterMs)));
        end(zoom);
        QTRY_VERIFY(!mic.micInUse());
    }
};

TALVONA_TEST_MAIN(MicActivityPulseTest)
#include "MicActivityPulseTest.moc"
