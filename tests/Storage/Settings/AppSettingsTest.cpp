/*
 * Tests the settings layer, where AppSettings reads each value from the UserDefaults store and
 * falls back to a table of defaults, so a fresh store answers with defaults and writes nothing.
 * Each test starts from an emptied and synced store. It then writes values through AppSettings or
 * directly through UserDefaults, and syncs and rereads with a separate native-format QSettings
 * object to check what reached disk. Further tests cover parsing and rewriting the muted-apps
 * list, the consent timestamp, the change signals, and AppPaths' private data folder, atomic
 * writes and path-segment check.
 */
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/AppPaths.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>

#include <sys/stat.h>

// Returns only the permission bits of the path (as in 0700) via POSIX stat, or -1 when stat fails,
// so a missing path never equals an expected mode.
static int modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class AppSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Emptying the store and syncing it to disk before each test gives every test a fresh
        // install; later checks count the keys on disk, so leftovers from another test would
        // change their numbers.
        UserDefaults::store().clear();
        UserDefaults::sync();
    }

    void freshInstallReadsDefaultsWithoutWritingThem()
    {
        auto &s = AppSettings::shared();
        // On an empty store every getter must answer with the default shown here.
        QCOMPARE(s.minDuration(), 0.4);
        QCOMPARE(s.mode(), QStringLiteral("push-to-talk"));
        QCOMPARE(s.hotkey(), QStringLiteral("fn"));
        QCOMPARE(s.hotkeyCustomMask(), 0);
        QCOMPARE(s.hotkeyCustomKeyCode(), -1);
        QCOMPARE(s.dictaphoneHotkeyCustomKeyCode(), -1);
        QCOMPARE(s.inPersonHotkeyCustomKeyCode(), -1);
        QCOMPARE(s.dictaphoneHotkey(), QStringLiteral("none"));
        QCOMPARE(s.hudSize(), QStringLiteral("small"));
        QCOMPARE(s.hudPosition(), QStringLiteral("bottom"));
        QCOMPARE(s.readySound(), QStringLiteral("Тихий"));
        QCOMPARE(s.themeColor(), QStringLiteral("lime"));
        QCOMPARE(s.meetingAudioRetentionDays(), 7);
        QCOMPARE(s.meetingHeartbeatEnabled(), true);
        QCOMPARE(s.showHUD(), true);
        QCOMPARE(s.callDetectionPersistent(), false);

        // Every property returns the table's default through the meta-object too.
        for (const auto &[key, value] : AppSettings::defaults()) {
            // property() goes through the meta-object, so this also checks that every key in
            // defaults() is a declared property of the same name; an unknown name gives an invalid
            // QVariant and fails the next line.
            const QVariant read = s.property(key.toUtf8().constData());
            QVERIFY2(read.isValid(), qPrintable(key));
            // Type ids must match too, so a setting exposed as double but defaulted as int would
            // fail here even when the numbers compare equal.
            QCOMPARE(read.typeId(), value.typeId());
            QCOMPARE(read, value);
        }
        // 32 is the size of the defaults table; adding a setting means changing this count and the
        // one in roundTripThroughTheFile.
        QCOMPARE(AppSettings::defaults().size(), 32);
        UserDefaults::sync();
        // After all those reads and a sync the store still holds zero keys: reading a default
        // never writes it.
        QCOMPARE(UserDefaults::store().allKeys().size(), 0);
    }

    // Every key set away from its default survives a write and a reread from
    // disk by a separate settings object (INI gives strings back).
    void roundTripThroughTheFile()
    {
        auto &s = AppSettings::shared();
        QMap<QString, QVariant> changed;
        for (const auto &[key, value] : AppSettings::defaults()) {
            QVariant other;
            // Picks, for each type, a value that differs from the default.
            switch (value.typeId()) {
            case QMetaType::Bool:
                other = !value.toBool();
                break;
            case QMetaType::Int:
                // An int default of -1 becomes 42, any other becomes -1, so the value always
                // changes (7 becomes -1).
                other = value.toInt() == -1 ? 42 : -1;
                break;
            case QMetaType::Double:
                other = value.toDouble() + 1.25;
                break;
            default:
                // Strings get commas, Cyrillic text and the key appended, which makes each value
                // unique and exercises INI quoting.
                other = QStringLiteral("Значение, с запятой, ") + key;
                break;
            }
            // setProperty returns false for a name the meta-object cannot write, so a key without
            // a writable property is caught here.
            QVERIFY(s.setProperty(key.toUtf8().constData(), other));
            changed.insert(key, other);
        }
        UserDefaults::sync();
        QSettings reread(
            QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Talvona"), QStringLiteral("Talvona"));
        // All 32 keys are now on disk, seen by an independent QSettings with the same format,
        // scope, organisation and application name.
        QCOMPARE(reread.allKeys().size(), 32);
        // Simulate a restart: drop the cached values and read the file again.
        UserDefaults::store().sync();
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            QCOMPARE(s.property(it.key().toUtf8().constData()), it.value());
    }

    void unreadableValuesFallBackToDefaults()
    {
        // Values that cannot convert to the expected int, double or bool go straight into the
        // store, bypassing AppSettings' typed setters.
        UserDefaults::setValue(QStringLiteral("hotkeyCustomKeyCode"), QStringLiteral("abc"));
        UserDefaults::setValue(QStringLiteral("minDuration"), QStringLiteral("soon"));
        UserDefaults::setValue(QStringLiteral("showHUD"), QStringLiteral("maybe"));
        auto &s = AppSettings::shared();
        // Each unreadable value yields its default (-1, 0.4, true), not the zero or false of a
        // failed conversion.
        QCOMPARE(s.hotkeyCustomKeyCode(), -1);
        QCOMPARE(s.minDuration(), 0.4);
        QCOMPARE(s.showHUD(), true);
    }

    void mutedApps_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QStringList>("expected");
        // Spaces and tabs around pieces are trimmed and empty pieces dropped; order is irrelevant
        // because the test compares sets.
        QTest::newRow("spaces, empty piece, trailing comma")
            << " Zoom ,, \tTelegram\t," << QStringList { "Telegram", "Zoom" };
        QTest::newRow("only commas") << ",,," << QStringList {};
        QTest::newRow("duplicates collapse") << "Zoom,Zoom, Zoom" << QStringList { "Zoom" };
        // A trailing newline is not stripped, unlike the spaces and tabs in the first row.
        QTest::newRow("line breaks are kept") << "Zoom\n" << QStringList { "Zoom\n" };
        QTest::newRow("empty") << "" << QStringList {};
    }

    void mutedApps()
    {
        QFETCH(QString, raw);
        QFETCH(QStringList, expected);
        AppSettings::shared().setCallDetectionMutedAppsRaw(raw);
        const QSet<QString> got = AppSettings::shared().callDetectionMutedApps();
        // Compared as sets, which also collapses duplicates in an expected list.
        QCOMPARE(got, QSet<QString>(expected.begin(), expected.end()));
    }

    void muteSortsByCodePointWithoutSpaces()
    {
        auto &s = AppSettings::shared();
        s.setCallDetectionMutedAppsRaw(QStringLiteral(" zoom , Telegram,"));
        s.muteCallDetection(QStringLiteral("Звонки"));
        s.muteCallDetection(QStringLiteral("FaceTime"));
        // muteCallDetection rewrites the raw string trimmed, sorted by code point and joined
        // without spaces: F (0x46) < T (0x54) < z (0x7A) < З (0x417), so upper-case Latin comes
        // first and Cyrillic last.
        QCOMPARE(s.callDetectionMutedAppsRaw(), QStringLiteral("FaceTime,Telegram,zoom,Звонки"));
        // Muting an app already listed leaves the string unchanged, with no duplicate.
        s.muteCallDetection(QStringLiteral("zoom"));
        QCOMPARE(s.callDetectionMutedAppsRaw(), QStringLiteral("FaceTime,Telegram,zoom,Звонки"));
        // Survives the INI file: a comma-joined string is not turned into a list.
        UserDefaults::sync();
        QSettings reread(
            QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Talvona"), QStringLiteral("Talvona"));
        QCOMPARE(reread.value(QStringLiteral("callDetectionMutedAppsRaw")).toString(),
            QStringLiteral("FaceTime,Telegram,zoom,Звонки"));
    }

    void consentDateStoresSeconds()
    {
        auto &s = AppSettings::shared();
        // 1700000000 seconds since the epoch is stored as the double 1700000000.0.
        s.setMeetingConsentAcceptedAt(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        QCOMPARE(s.meetingConsentAcceptedAtTs(), 1700000000.0);
        // Clearing the date with nullopt stores 0.0.
        s.setMeetingConsentAcceptedAt(std::nullopt);
        QCOMPARE(s.meetingConsentAcceptedAtTs(), 0.0);
    }

    void writesAnnounceTheKey()
    {
        auto &s = AppSettings::shared();
        // Two spies: the generic changed signal, which carries the key name, and the property's
        // own signal.
        QSignalSpy any(&s, &AppSettings::changed);
        QSignalSpy theme(&s, &AppSettings::themeColorChanged);
        s.setThemeColor(QStringLiteral("teal"));
        // One write gives exactly one emission on each.
        QCOMPARE(theme.count(), 1);
        QCOMPARE(any.count(), 1);
        QCOMPARE(any.at(0).at(0).toString(), QStringLiteral("themeColor"));
    }

    void dataFolderIsPrivateAndWritesAreAtomic()
    {
        const QString dir = AppPaths::dataDir();
        QVERIFY(dir.endsWith(QStringLiteral("/Talvona")));
        // 0700: only the owner may read, write or enter the data folder.
        QCOMPARE(modeOf(dir), 0700);
        const QString file = AppPaths::dataFile(QStringLiteral("probe.json"));
        QVERIFY(AppPaths::writeFileAtomically(file, "{}"));
        // The atomically written file ends up 0600, read and write for the owner only.
        QCOMPARE(modeOf(file), 0600);
        // Writing into a subfolder that does not exist returns false.
        QVERIFY(!AppPaths::writeFileAtomically(dir + QStringLiteral("/missing/x.json"), "{}"));
    }

    void safeSegments_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("safe");
        // Letters, digits, hyphen, underscore and dot pass; the rows below reject empty, "." and
        // "..", path and URL characters, and Cyrillic letters.
        QTest::newRow("uuid") << "3f2a-11_b.c" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dotdot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("query") << "a?b" << false;
        QTest::newRow("percent") << "a%2F" << false;
        QTest::newRow("cyrillic") << "встреча" << false;
    }

    void safeSegments()
    {
        QFETCH(QString, id);
        QFETCH(bool, safe);
        QCOMPARE(AppPaths::isSafeSegment(id), safe);
    }
};

TALVONA_TEST_MAIN(AppSettingsTest)
#include "AppSettingsTest.moc"
