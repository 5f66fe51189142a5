// The General and Permissions pages: every General control's key written and
// read back, launch at login as the autostart entry on disk, the permission
// rows and the relaunch, also with a program path a shell would misread.
#include "Core/Lifecycle/DismissModalUI.h"
#include "Core/Probes/PermissionManager.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TSegmented.h"
#include "DesignSystem/Controls/TToggle.h"
#include "FakePermissionProbe.h"
#include "FakeProcessLauncher.h"
#include "Platform/System/LinuxProcessLauncher.h"
#include "Platform/System/LoginAutostart.h"
#include "Platform/System/PermissionProbe.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"
#include "UI/Settings/SettingsGeneralView.h"
#include "UI/Settings/SettingsPermissionsView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Filled in initTestCase before the unique_ptr is moved into its installer. The fakes keep their
// state across test functions.
FakePermissionProbe *g_probe = nullptr;
FakeProcessLauncher *g_launcher = nullptr;

// Removes every key that has a default, so each test reads defaults. Keys outside defaults() are
// left alone.
void clearSettings()
{
    for (const auto &[key, value] : AppSettings::defaults())
        UserDefaults::remove(key);
}

// Looks the option up by its visible label and clicks the centre of that segment. A label not
// among the options fails the check.
void tapSegment(TSegmented *control, const QString &label)
{
    const int index = control->options().indexOf(label);
    QVERIFY(index >= 0);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(index).center().toPoint());
}

// The Exec value as a desktop environment reads it: the string escapes
// first, then the quoting of the command line.
QStringList parseExec(QString value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            unescaped += value[++i];
            continue;
        }
        if (value[i] == QLatin1Char('%') && i + 1 < value.size() && value[i + 1] == QLatin1Char('%')) {
            unescaped += value[++i];
            continue;
        }
        unescaped += value[i];
    }
    QStringList args;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted && c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (!current.isEmpty())
                args << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        args << current;
    return args;
}

// Holds spaces, both quote kinds, "$(...)", backticks and a percent sign, so it stresses both Exec
// quoting and any shell reading of a path. The same name is used for the autostart rows and the
// relaunch directory.
const QString kNastyName = QStringLiteral("Talvona dir 'single' \"double\" $(touch pwned) `x` 100%");

} // namespace

class SystemPagesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        auto probe = std::make_unique<FakePermissionProbe>();
        g_probe = probe.get();
        PermissionProbe::install(std::move(probe));
        auto launcher = std::make_unique<FakeProcessLauncher>();
        g_launcher = launcher.get();
        ProcessLauncher::install(std::move(launcher));
    }

    // Every test starts from default settings and with no autostart entry on disk.
    void init()
    {
        clearSettings();
        QFile::remove(LoginAutostart::entryPath());
    }

    void generalDefaults()
    {
        SettingsGeneralView page(false);
        // Lime, swatch 1, is the default colour; teal is swatch 0.
        QVERIFY(!page.isSwatchSelected(0));
        QVERIFY(page.isSwatchSelected(1));
        QVERIFY(!page.launchToggle()->isOn());
        QVERIFY(page.hudToggle()->isOn());
        QCOMPARE(page.soundControl()->selected(), QStringLiteral("Тихий"));
    }

    // Each control writes exactly its key, and a new page shows it.
    void generalRoundTrip_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("teal") << "teal"
                              << "themeColor" << QVariant(QStringLiteral("teal"));
        // Lime is already the default after init, so this row shows that clicking the selected
        // swatch still writes themeColor exactly once.
        QTest::newRow("lime again") << "lime"
                                    << "themeColor" << QVariant(QStringLiteral("lime"));
        QTest::newRow("sound none") << "Нет"
                                    << "readySound" << QVariant(QStringLiteral("Нет"));
        QTest::newRow("sound system") << "Системный"
                                      << "readySound" << QVariant(QStringLiteral("Системный"));
        // The indicator defaults on, so one click stores false; launch at login defaults off, so
        // one click stores true.
        QTest::newRow("indicator off") << "hud"
                                       << "showHUD" << QVariant(false);
        QTest::newRow("launch at login") << "launch"
                                         << "launchAtLogin" << QVariant(true);
    }

    void generalRoundTrip()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QStringList written;
        {
            SettingsGeneralView page(false);
            page.resize(640, 500);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            // Connected after the page is shown, so only writes caused by the click are recorded.
            connect(&AppSettings::shared(), &AppSettings::changed, this, [&](const QString &k) { written << k; });
            if (control == QLatin1String("teal"))
                QTest::mouseClick(page.swatch(0), Qt::LeftButton);
            else if (control == QLatin1String("lime"))
                QTest::mouseClick(page.swatch(1), Qt::LeftButton);
            else if (control == QLatin1String("hud"))
                QTest::mouseClick(page.hudToggle(), Qt::LeftButton);
            else if (control == QLatin1String("launch"))
                QTest::mouseClick(page.launchToggle(), Qt::LeftButton);
            else
                tapSegment(page.soundControl(), control);
            // The lambda refers to the local "written". Disconnecting here keeps later settings
            // changes from writing through a dangling reference.
            disconnect(&AppSettings::shared(), &AppSettings::changed, this, nullptr);
        }
        // Exactly one change signal, for exactly this key, proves the control touched nothing
        // else.
        QCOMPARE(written, QStringList { key });
        // The setting is read back by property name through Qt's meta-object system.
        QCOMPARE(AppSettings::shared().property(qPrintable(key)), stored);

        SettingsGeneralView again(false);
        if (key == QLatin1String("themeColor"))
            QVERIFY(again.isSwatchSelected(control == QLatin1String("teal") ? 0 : 1));
        else if (key == QLatin1String("readySound"))
            QCOMPARE(again.soundControl()->selected(), stored.toString());
        else if (key == QLatin1String("showHUD"))
            QVERIFY(!again.hudToggle()->isOn());
        else
            QVERIFY(again.launchToggle()->isOn());
    }

    // The switch creates and removes the entry in the autostart folder of
    // XDG_CONFIG_HOME, and shows what is on disk rather than the stored flag.
    void launchAtLoginIsTheEntryOnDisk()
    {
        const QString path = LoginAutostart::entryPath();
        QCOMPARE(path, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/talvona.desktop"));
        {
            SettingsGeneralView page(false);
            page.show();
            QTest::mouseClick(page.launchToggle(), Qt::LeftButton);
            QVERIFY(QFile::exists(path));
            // The entry file gives neither read nor write permission to other users.
            QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
                QFileDevice::Permissions());
            QTest::mouseClick(page.launchToggle(), Qt::LeftButton);
            QVERIFY(!QFile::exists(path));
            // Switching off deletes the file and also clears the stored flag.
            QVERIFY(!AppSettings::shared().launchAtLogin());
        }
        // Stored on but removed behind our back: the switch shows off.
        AppSettings::shared().setLaunchAtLogin(true);
        // The toggle reads the disk, not the stored flag: the flag is on but no file exists, so it
        // shows off.
        QVERIFY(!SettingsGeneralView(false).launchToggle()->isOn());
        // Put there by hand: the switch shows on.
        QVERIFY(LoginAutostart::setEnabled(true, QStringLiteral("/usr/bin/talvona")));
        QVERIFY(SettingsGeneralView(false).launchToggle()->isOn());
    }

    // The Exec line starts exactly the given program whatever its path holds.
    void autostartExecLine_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/talvona";
        QTest::newRow("spaces") << "/opt/My Apps/talvona";
        QTest::newRow("shell specials") << (QStringLiteral("/home/u/") + kNastyName + QStringLiteral("/talvona"));
        // One literal backslash in the path; the entry must escape it so that both decoding passes
        // hand it back intact.
        QTest::newRow("backslash") << "/home/u/a\\b/talvona";
    }

    void autostartExecLine()
    {
        QFETCH(QString, program);
        QVERIFY(LoginAutostart::setEnabled(true, program));
        QFile file(LoginAutostart::entryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString exec;
        // If several Exec lines were present, the last one would win; the entry is expected to
        // hold one.
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Exec=")))
                exec = line.mid(5);
        }
        // Decoding must yield exactly one argument equal to the program: no splitting on spaces or
        // quotes, and no characters lost.
        QCOMPARE(parseExec(exec), QStringList { program });
        // A path containing a newline is refused, since it would start a new line such as a second
        // Exec key in the entry.
        QVERIFY(!LoginAutostart::setEnabled(true, QStringLiteral("/tmp/a\nExec=evil")));
    }

    // The rows, status line and relaunch card follow the flags.
    void permissionRows_data()
    {
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("keys");
        // "paste" drives the accessibility flag; rows 0, 1 and 2 are microphone, input monitoring
        // and accessibility.
        QTest::addColumn<bool>("paste");
        QTest::newRow("all granted") << true << true << true;
        QTest::newRow("mic missing") << false << true << true;
        QTest::newRow("keys missing") << true << false << true;
        QTest::newRow("none") << false << false << false;
    }

    void permissionRows()
    {
        QFETCH(bool, mic);
        QFETCH(bool, keys);
        QFETCH(bool, paste);
        g_probe->setMicrophone(mic);
        g_probe->setInputMonitoring(keys);
        g_probe->setAccessibility(paste);
        PermissionManager perms;
        SettingsPermissionsView page(false, &perms);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const bool all = mic && keys && paste;
        QCOMPARE(page.statusLabel()->text(),
            all ? QStringLiteral("Talvona готов к работе — все три разрешения предоставлены.")
                : QStringLiteral("Talvona нужны три разрешения. Без них горячая клавиша или вставка не сработают."));
        // The relaunch card is hidden only when all three are granted.
        QCOMPARE(page.relaunchCard()->isHidden(), all);
        // A row gets an open button only while its permission is missing.
        QCOMPARE(page.openButton(0) == nullptr, mic);
        QCOMPARE(page.openButton(1) == nullptr, keys);
        QCOMPARE(page.openButton(2) == nullptr, paste);
    }

    // A grant shows within about a second without any action.
    void grantShowsByItself()
    {
        g_probe->setMicrophone(false);
        g_probe->setInputMonitoring(true);
        g_probe->setAccessibility(true);
        PermissionManager perms;
        SettingsPermissionsView page(false, &perms);
        page.show();
        QVERIFY(!page.relaunchCard()->isHidden());
        g_probe->setMicrophone(true);
        // Nothing is clicked; QTRY keeps polling until the card hides or 2500 ms pass.
        QTRY_VERIFY_WITH_TIMEOUT(page.relaunchCard()->isHidden(), 2500);
    }

    // One press starts one new instance and quits after the windows close;
    // a failed start says so and lets the user press again.
    void relaunchPress()
    {
        // Only the microphone is set here; the other flags keep whatever the shared fake held from
        // earlier tests.
        g_probe->setMicrophone(false);
        PermissionManager perms;
        SettingsPermissionsView page(false, &perms);
        page.show();
        int closed = 0;
        // The dismisser counts closings. It is reset at the end because the lambda refers to the
        // local "closed".
        setModalDismisser([&] { ++closed; });

        g_launcher->clearCalls();
        g_launcher->setStartSucceeds(false);
        QTest::mouseClick(page.relaunchButton(), Qt::LeftButton);
        // A failed start returns the page to idle: the error shows, the title reverts, and no
        // window is dismissed.
        QVERIFY(!page.isRelaunching());
        QVERIFY(!page.relaunchError()->isHidden());
        QCOMPARE(page.relaunchButton()->title(), QStringLiteral("Перезапустить"));
        QCOMPARE(closed, 0);

        g_launcher->clearCalls();
        g_launcher->setStartSucceeds(true);
        QTest::mouseClick(page.relaunchButton(), Qt::LeftButton);
        // The second click lands while a relaunch is under way and must add no second start.
        QTest::mouseClick(page.relaunchButton(), Qt::LeftButton);
        // The fake records each call as "start:<program>|<args>", with ";" between calls.
        QCOMPARE(
            g_launcher->calls(), QStringLiteral("start:%1|--relaunch").arg(QCoreApplication::applicationFilePath()));
        QVERIFY(page.relaunchError()->isHidden());
        QCOMPARE(page.relaunchButton()->title(), QStringLiteral("Перезапускаем…"));
        QCOMPARE(closed, 1);
        // The quit is recorded later, after the event loop runs, so QTRY waits for it.
        QTRY_COMPARE(g_launcher->calls(),
            QStringLiteral("start:%1|--relaunch;quit").arg(QCoreApplication::applicationFilePath()));
        setModalDismisser({});
    }

    // The program path reaches the new process untouched: no shell reads it,
    // so spaces, quotes and "$(…)" neither split it nor run anything.
    void relaunchPathIsNeverShellText()
    {
        // The temporary directory and everything in it are removed when "root" goes out of scope.
        QTemporaryDir root;
        const QString dir = root.path() + QLatin1Char('/') + kNastyName;
        QVERIFY(QDir().mkpath(dir));
        const QString program = dir + QStringLiteral("/talvona");
        const QString marker = root.path() + QStringLiteral("/marker");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its own path and each argument, one per line, into the marker. Only
        // the marker path is embedded in the script, inside single quotes.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '%1'\n").arg(marker).toUtf8());
        script.close();
        // Only the owner may read, write and run the script; without the execute bit the start
        // would fail.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        LinuxProcessLauncher launcher;
        QVERIFY(launcher.startDetached(program, { QStringLiteral("--relaunch") }));
        // The process is detached, so the test waits until the marker exists and is non-empty; the
        // shell redirect may have created it empty before printf writes.
        QTRY_VERIFY(QFile::exists(marker) && QFileInfo(marker).size() > 0);
        QFile out(marker);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The path arrives as one argument, unchanged, followed by "--relaunch".
        QCOMPARE(QString::fromUtf8(out.readAll()), program + QStringLiteral("\n--relaunch\n"));
        // No "pwned" file in either directory shows that "$(touch pwned)" was never run.
        QVERIFY(!QFile::exists(dir + QStringLiteral("/pwned")));
        QVERIFY(!QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));

        // A program that is not there reports a failed start.
        QVERIFY(!launcher.startDetached(dir + QStringLiteral("/missing"), {}));
    }
};

TALVONA_TEST_MAIN(SystemPagesTest)
#include "SystemPagesTest.moc"
