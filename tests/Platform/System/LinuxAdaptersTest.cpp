/*
 * Checks the Linux adapters against real and stand-up environments: the permission probe against
 * the test session, against sockets where no server or a silent one sits, and against private
 * pulseaudio servers whose devices each test picks; the process launcher against a path full of
 * shell characters; and the settings opener against a PATH holding only chosen stub programs.
 * initTestCase hands a FakeProcessLauncher to ProcessLauncher::install and keeps a plain pointer
 * to it, so the settings-opener tests can clear and read the starts it recorded, while the
 * launcher test builds its own LinuxProcessLauncher. Environment variables are changed through
 * ScopedEnv objects held for the length of each test.
 */
#include "FakeProcessLauncher.h"
#include "Platform/System/LinuxPermissionProbe.h"
#include "Platform/System/LinuxProcessLauncher.h"
#include "Platform/System/LinuxSystemSettingsOpener.h"
#include "ScopedEnv.h"
#include "SilentSocketServer.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Both a sound server and a display are needed, because grantedInTheTestSession expects every
// check, sound and display alike, to pass.
bool inTestSession() { return !qEnvironmentVariableIsEmpty("PULSE_SERVER") && testsupport::haveDisplay(); }

// A private sound server with only the devices `modules` loads, on `socket`.
bool startSoundServer(QProcess &server, const QString &dir, const QString &socket, const QString &modules)
{
    // The script holds the caller's module lines followed by the socket line, so `modules` may
    // span several lines, as the restart test's does.
    QFile script(dir + QStringLiteral("/server.pa"));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    // The socket comes last, so the devices exist once it appears.
    script.write(modules.toUtf8()
        + "\nload-module module-native-protocol-unix auth-anonymous=1 socket=" + QFile::encodeName(socket) + "\n");
    script.close();
    // The wait below takes the socket's appearance as the sign that the server is ready; a socket
    // left from an earlier server at the same path, as when the restart test starts a second one,
    // would end that wait at once.
    QFile::remove(socket);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The runtime dir and home both point into the temporary dir, so the server's runtime files
    // land there and not in the user's.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    env.insert(QStringLiteral("HOME"), dir);
    // Alone on its own, so it claims no bus name and no display of the session's server.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -n skips the default script and -F loads ours; the server stays in the foreground so
    // QProcess owns it, never exits on idle, writes no pid file and reports only errors on the
    // forwarded stderr.
    server.start(QStringLiteral("pulseaudio"),
        { QStringLiteral("-n"), QStringLiteral("-F"), script.fileName(), QStringLiteral("--daemonize=no"),
            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--disallow-exit"), QStringLiteral("--log-target=stderr"),
            QStringLiteral("--log-level=error") });
    if (!server.waitForStarted(20000))
        return false;
    // Polls every 20 ms until the socket shows, the server exits, or 20 s pass; a server that dies
    // on a bad script gives false here.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(socket) && server.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    return QFile::exists(socket);
}

} // namespace

class LinuxAdaptersTest : public QObject
{
    Q_OBJECT

    FakeProcessLauncher *m_launcher = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // Ownership moves into ProcessLauncher; m_launcher is a non-owning pointer that stays
        // valid for the whole test run.
        auto launcher = std::make_unique<FakeProcessLauncher>();
        m_launcher = launcher.get();
        ProcessLauncher::install(std::move(launcher));
    }

    void grantedInTheTestSession()
    {
        if (!inTestSession())
            QSKIP("needs the test session (scripts/with-test-env.sh)");
        LinuxPermissionProbe probe;
        // The probe answers in the background, so each test waits for settled() before reading
        // final answers.
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 10000);
        QVERIFY(probe.microphoneGranted());
        QVERIFY(probe.accessibilityGranted());
        QVERIFY(probe.inputMonitoringGranted());
        QVERIFY(probe.screenCapturePreflight());
        QVERIFY(probe.screenCaptureProbe());
    }

    void soundChecksFailWithoutASoundServer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("missing socket") << "missing";
        QTest::newRow("server that never answers") << "silent";
    }

    void soundChecksFailWithoutASoundServer()
    {
        QFETCH(QString, server);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("pulse.sock"));
        // In the "missing" row nothing listens on the path; in the "silent" row a server accepts
        // the connection but never replies.
        std::unique_ptr<SilentSocketServer> silent;
        if (server == QLatin1String("silent")) {
            silent = std::make_unique<SilentSocketServer>(path);
            QVERIFY(silent->ok());
        }
        ScopedEnv env("PULSE_SERVER", "unix:" + QFile::encodeName(path));
        // Short bound, long enough for the silent server to keep the first
        // attempt open while the checks run; the test's own time-out catches a check that hangs.
        LinuxPermissionProbe probe(server == QLatin1String("silent") ? 3000 : 300);
        // The quick checks answer at once, the very first one included: no
        // check waits for the server, so none outlasts a scheduling slice.
        qint64 longestNs = 0;
        // Twenty rounds, each timed, since a check that blocked on the server would show on the
        // very first call as well as later ones.
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer one;
            one.start();
            const PermissionProbe::Answer answer = probe.microphoneAnswer();
            QVERIFY(!probe.microphoneGranted());
            QVERIFY(!probe.screenCapturePreflight());
            longestNs = qMax(longestNs, one.nsecsElapsed());
            QVERIFY(answer != PermissionProbe::Answer::Granted);
        }
        // 20 * 1000 * 1000 ns is 20 ms, the bound on the slowest of the twenty rounds.
        QVERIFY2(longestNs < 20 * 1000 * 1000, qPrintable(QStringLiteral("a check took %1 us").arg(longestNs / 1000)));
        if (server == QLatin1String("silent")) {
            // The first attempt is still open: no answer yet, which is not a refusal.
            QCOMPARE(probe.microphoneAnswer(), PermissionProbe::Answer::Unknown);
        }
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 10000);
        // Once the attempt gives up, the unreachable server reads as a refusal, and the
        // system-audio checks follow the microphone into no.
        QCOMPARE(probe.microphoneAnswer(), PermissionProbe::Answer::Denied);
        QVERIFY(!probe.microphoneGranted());
        QVERIFY(!probe.screenCapturePreflight());
        QVERIFY(!probe.screenCaptureProbe());
    }

    // A private sound server with only the given devices.
    void soundChecksFollowTheServersDevices_data()
    {
        QTest::addColumn<QString>("modules");
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("systemAudio");
        QTest::newRow("speakers only: their monitor is no microphone")
            << "load-module module-null-sink sink_name=only" << false << true;
        QTest::newRow("microphone only: no system audio")
            << "load-module module-null-source source_name=rec" << true << false;
    }

    void soundChecksFollowTheServersDevices()
    {
        QFETCH(QString, modules);
        QFETCH(bool, mic);
        QFETCH(bool, systemAudio);
        // A machine without the pulseaudio binary cannot run this test, so it is skipped instead
        // of failed.
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            QSKIP("needs pulseaudio");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString socket = dir.filePath(QStringLiteral("pulse.sock"));
        QProcess server;
        QVERIFY(startSoundServer(server, dir.path(), socket, modules));

        ScopedEnv pulse("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
        // The 10 s bound leaves a freshly started server time to answer before the probe gives up.
        LinuxPermissionProbe probe(10000);
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 10000);
        QCOMPARE(probe.microphoneGranted(), mic);
        QCOMPARE(probe.screenCapturePreflight(), systemAudio);
        QCOMPARE(probe.screenCaptureProbe(), systemAudio);

        // The server is stopped explicitly here; a QVERIFY failing earlier returns before this,
        // leaving QProcess's destructor to end it.
        server.terminate();
        QVERIFY(server.waitForFinished(20000));
    }

    // The kept state follows devices that come and go and a server that
    // restarts, without anyone asking again.
    void soundStateFollowsEventsAndRestarts()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
            QSKIP("needs pulseaudio and pactl");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString socket = dir.filePath(QStringLiteral("pulse.sock"));
        const QString speakersOnly = QStringLiteral("load-module module-null-sink sink_name=only");
        QProcess server;
        QVERIFY(startSoundServer(server, dir.path(), socket, speakersOnly));
        // The guard stops the server on every way out of the test, including a failed QVERIFY that
        // returns early.
        const auto stop = qScopeGuard([&server] {
            server.terminate();
            server.waitForFinished(20000);
        });

        ScopedEnv pulse("PULSE_SERVER", "unix:" + QFile::encodeName(socket));
        LinuxPermissionProbe probe(2000);
        QSignalSpy changed(&probe, &PermissionProbe::changed);
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 10000);
        QVERIFY(!probe.microphoneGranted());
        QVERIFY(probe.screenCapturePreflight());

        // pactl is pointed at the private server with -s, so the module is loaded there and not in
        // the session's server.
        const QStringList pactl { QStringLiteral("-s"), QStringLiteral("unix:") + socket };
        changed.clear();
        // QProcess::execute returns the exit code, so 0 means pactl loaded the module.
        QCOMPARE(QProcess::execute(QStringLiteral("pactl"),
                     pactl + QStringList { QStringLiteral("load-module"), QStringLiteral("module-null-source") }),
            0);
        // Nothing asks the probe again after the load; the new source must reach it through the
        // server's events, and the change signal must fire.
        QTRY_VERIFY_WITH_TIMEOUT(probe.microphoneGranted(), 10000);
        QVERIFY(!changed.isEmpty());

        server.terminate();
        // Both answers must fall back to no once the server is gone, again without a new request.
        QVERIFY(server.waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(!probe.microphoneGranted() && !probe.screenCapturePreflight(), 10000);

        // Back with a microphone: found again by the next attempt.
        QVERIFY(startSoundServer(
            server, dir.path(), socket, speakersOnly + QStringLiteral("\nload-module module-null-source")));
        // A longer bound than before, since the probe must notice the new server on a later
        // attempt of its own.
        QTRY_VERIFY_WITH_TIMEOUT(probe.microphoneGranted() && probe.screenCapturePreflight(), 15000);
    }

    void displayChecksFailWithoutADisplay_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::newRow("unset") << QByteArray();
        // An empty value stands for an unset variable; ":987" names a display where no server
        // runs.
        QTest::newRow("no such display") << QByteArray(":987");
    }

    void displayChecksFailWithoutADisplay()
    {
        QFETCH(QByteArray, display);
        ScopedEnv env("DISPLAY", display);
        LinuxPermissionProbe probe;
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 10000);
        QVERIFY(!probe.accessibilityGranted());
        QVERIFY(!probe.inputMonitoringGranted());
    }

    void launcherPassesPathAndArgumentsUntouched()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // A shell reading this path would run `touch` and split the words.
        const QString dir = root.filePath(QStringLiteral("my app 'x\" $(touch pwned); `touch pwned2` &"));
        QVERIFY(QDir().mkpath(dir));
        const QString program = dir + QStringLiteral("/talvona");
        const QString out = root.filePath(QStringLiteral("argv.txt"));
        {
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The stub writes $0 and each argument on its own line to a temporary file and then
            // renames it, so argv.txt appears only once it is complete and the wait below never
            // reads half a file.
            script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$ARGV_OUT.tmp\" && mv \"$ARGV_OUT.tmp\" "
                         "\"$ARGV_OUT\"\n");
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        ScopedEnv env("ARGV_OUT", QFile::encodeName(out));
        const QString cwd = QDir::currentPath();
        // With the current directory at root, a `touch pwned` run by a shell would create the
        // files checked for below.
        QDir::setCurrent(root.path());

        LinuxProcessLauncher launcher;
        const bool started = launcher.startDetached(program, { QStringLiteral("--relaunch") });
        // The working directory is restored before any QVERIFY, so a failure here leaves later
        // tests in the usual directory.
        QDir::setCurrent(cwd);
        QVERIFY(started);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
        QFile argv(out);
        QVERIFY(argv.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(argv.readAll()), program + QStringLiteral("\n--relaunch\n"));
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("pwned"))));
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("pwned2"))));

        // A program that does not exist must come back as a failed start.
        QVERIFY(!launcher.startDetached(root.filePath(QStringLiteral("no-such-program")), {}));
    }

    // Each row: the desktop, the settings programs installed, the pane, and what
    // gets started (programs given by name here, started by full path).
    void settingsOpenerPicksTheDesktopsProgram_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<SettingsPane>("pane");
        QTest::addColumn<QString>("started");

        // A row's `started` is program|arguments, and an empty value means nothing gets started;
        // "ubuntu:GNOME" checks that GNOME is found inside a colon-separated desktop list.
        const QStringList all { "gnome-control-center", "systemsettings", "pavucontrol" };
        QTest::newRow("GNOME microphone")
            << "ubuntu:GNOME" << all << SettingsPane::Microphone << "gnome-control-center|sound";
        QTest::newRow("GNOME system audio")
            << "GNOME" << all << SettingsPane::ScreenCapture << "gnome-control-center|sound";
        QTest::newRow("GNOME accessibility")
            << "GNOME" << all << SettingsPane::Accessibility << "gnome-control-center|privacy";
        QTest::newRow("KDE microphone") << "KDE" << all << SettingsPane::Microphone << "systemsettings|kcm_pulseaudio";
        QTest::newRow("KDE without its settings")
            << "KDE" << QStringList { "pavucontrol" } << SettingsPane::Microphone << "pavucontrol|--tab=4";
        QTest::newRow("other desktop, system audio")
            << "XFCE" << all << SettingsPane::ScreenCapture << "pavucontrol|--tab=3";
        QTest::newRow("other desktop, input monitoring") << "XFCE" << all << SettingsPane::InputMonitoring << "";
        QTest::newRow("KDE accessibility") << "KDE" << all << SettingsPane::Accessibility << "";
        QTest::newRow("nothing installed") << "GNOME" << QStringList {} << SettingsPane::Microphone << "";
    }

    void settingsOpenerPicksTheDesktopsProgram()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, installed);
        QFETCH(SettingsPane, pane);
        QFETCH(QString, started);

        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        for (const QString &name : installed) {
            QFile f(bin.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n");
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        // PATH holds only the temporary dir, so the opener finds exactly the stubs this row
        // installed.
        ScopedEnv path("PATH", QFile::encodeName(bin.path()));
        ScopedEnv current("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        m_launcher->clearCalls();

        LinuxSystemSettingsOpener().open(pane);
        // Calls are recorded as "start:" plus the full path, "|" and the arguments, so a program
        // found by name must come out resolved to the stub's path.
        QCOMPARE(m_launcher->calls(),
            started.isEmpty() ? QString() : QStringLiteral("start:") + bin.path() + QLatin1Char('/') + started);
    }

    void settingsOpenerTriesTheNextProgramWhenOneFails()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        // Empty files with execute permission are enough, since the fake launcher never runs them.
        for (const char *name : { "gnome-control-center", "pavucontrol" }) {
            QFile f(bin.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        ScopedEnv path("PATH", QFile::encodeName(bin.path()));
        ScopedEnv current("XDG_CURRENT_DESKTOP", "GNOME");
        m_launcher->clearCalls();
        // Every start fails, so the opener moves from the desktop's own program to pavucontrol;
        // the two calls come out joined by ';'. Success is turned back on at once because the fake
        // launcher is shared with the other tests.
        m_launcher->setStartSucceeds(false);
        LinuxSystemSettingsOpener().open(SettingsPane::Microphone);
        m_launcher->setStartSucceeds(true);
        QCOMPARE(m_launcher->calls(),
            QStringLiteral("start:%1/gnome-control-center|sound;start:%1/pavucontrol|--tab=4").arg(bin.path()));
    }
};

TALVONA_TEST_MAIN(LinuxAdaptersTest)
#include "LinuxAdaptersTest.moc"
