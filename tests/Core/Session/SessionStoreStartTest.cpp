/*
 * Checks how AuthStore loads its pair at startup from a Secret Service keyring item and from a
 * legacy JSON file. It also checks how a file's pair is moved into the keyring and the file
 * deleted. Each data row prepares the keyring and the file, then runs this same executable as a
 * child with TALVONA_STORE_CHILD set. The child builds the store, optionally saves a new pair, and
 * prints one JSON line that the parent compares with the row. cleanup() removes the item and the
 * file after each row.
 */
#include "Core/Session/AuthStore.h"
#include "FakeSecretStore.h"
#include "Platform/System/SecretStoreLibsecret.h"
#include "Storage/Settings/AppPaths.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cstdio>

// How the token store starts: every case runs in a fresh process, since the
// store reads what is stored once, when it is first used.
namespace {

const QString kAccount = QStringLiteral("backend-tokens");
const QByteArray kFilePair = R"({"accessToken":"fa","refreshToken":"fr"})";
const QByteArray kKeyringPair = R"({"accessToken":"ka","refreshToken":"kr"})";

QString legacyPath() { return AppPaths::dataFile(QStringLiteral("auth-tokens.json")); }

// A global, because the message handler is a plain function with no context of its own.
int warnings = 0;

// Counts only warnings that mention Secret Service; the noservice row expects exactly one.
void countSecretWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg && text.contains(QLatin1String("Secret Service")))
        ++warnings;
}

// The child: starts the store the way the program does and reports.
int runChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(countSecretWarnings);
    const QString mode = qEnvironmentVariable("TALVONA_STORE_CHILD");
    // The fake store has to be installed before AuthStore::shared() is first used, since the store
    // reads and writes through whatever is installed at that point.
    if (mode == QLatin1String("failwrites")) {
        auto fake = std::make_unique<FakeSecretStore>();
        fake->failWrites = true;
        SecretStore::install(std::move(fake));
    }
    auto &store = AuthStore::shared();
    QJsonObject out { { QStringLiteral("loggedIn"), store.isLoggedIn() },
        { QStringLiteral("access"), store.tokens() ? store.tokens()->accessToken : QString() } };
    if (qEnvironmentVariableIsSet("TALVONA_STORE_CHILD_SAVE")) {
        store.save(QStringLiteral("n1"), QStringLiteral("n2"));
        out.insert(QStringLiteral("savedAccess"), store.tokens() ? store.tokens()->accessToken : QString());
    }
    out.insert(QStringLiteral("warnings"), warnings);
    // This is the only stdout output: the parent parses the whole stream as one JSON document.
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    return 0;
}

} // namespace

class SessionStoreStartTest : public QObject
{
    Q_OBJECT

    SecretStoreLibsecret m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        // A failed removal is taken to mean no keyring is reachable, and the whole class is
        // skipped.
        if (!m_keyring.remove(kAccount))
            QSKIP("no Secret Service in this session");
    }

    void cleanup()
    {
        m_keyring.remove(kAccount);
        QFile::remove(legacyPath());
    }

    void start_data()
    {
        QTest::addColumn<QString>("mode"); // real, failwrites, noservice
        QTest::addColumn<QByteArray>("keyring"); // empty: no item
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<bool>("save"); // the child also saves a new pair
        QTest::addColumn<QString>("access"); // empty: signed out
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<QByteArray>("keyringAfter");

        const QByteArray fa = kFilePair, ka = kKeyringPair, none;
        QTest::newRow("nothing stored") << "real" << none << none << false << "" << false << none;
        QTest::newRow("keyring only") << "real" << ka << none << false << "ka" << false << ka;
        QTest::newRow("file only moves into the keyring") << "real" << none << fa << false << "fa" << false << fa;
        // The stored item is exactly the two-key pair, so extra keys in the file are not carried
        // over.
        QTest::newRow("extra key in the file")
            << "real" << none << QByteArray(R"({"refreshToken":"fr","expiresAt":5,"accessToken":"fa"})") << false
            << "fa" << false << fa;
        // When both sources hold a pair, the keyring item is used and the file is left untouched.
        // An unreadable item instead falls back to the file, whose pair replaces the item.
        QTest::newRow("keyring wins over the file") << "real" << ka << fa << false << "ka" << true << ka;
        QTest::newRow("unreadable keyring item, file used")
            << "real" << QByteArray("garbage") << fa << false << "fa" << false << fa;
        // A file that fails to parse leaves the user signed out and is kept as it was.
        QTest::newRow("file not JSON") << "real" << none << QByteArray("{oops") << false << "" << true << none;
        QTest::newRow("file without refreshToken")
            << "real" << none << QByteArray(R"({"accessToken":"fa"})") << false << "" << true << none;
        QTest::newRow("file with a number")
            << "real" << none << QByteArray(R"({"accessToken":1,"refreshToken":"fr"})") << false << "" << true << none;
        // When the keyring cannot take the pair, the file is not deleted, and the store still
        // reports the new pair in memory.
        QTest::newRow("keyring refuses writes: file kept")
            << "failwrites" << none << fa << true << "fa" << true << none;
        QTest::newRow("no Secret Service: file kept") << "noservice" << none << fa << true << "fa" << true << none;
    }
    void start()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, keyring);
        QFETCH(QByteArray, file);
        QFETCH(bool, save);
        QFETCH(QString, access);
        QFETCH(bool, fileKept);
        QFETCH(QByteArray, keyringAfter);

        if (!keyring.isEmpty())
            QVERIFY(m_keyring.write(kAccount, keyring));
        if (!file.isEmpty())
            QVERIFY(AppPaths::writeFileAtomically(legacyPath(), file));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TALVONA_STORE_CHILD"), mode);
        if (save)
            env.insert(QStringLiteral("TALVONA_STORE_CHILD_SAVE"), QStringLiteral("1"));
        // Points the D-Bus session bus at a path that does not exist, so the child cannot reach
        // the Secret Service.
        if (mode == QLatin1String("noservice"))
            env.insert(
                QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/talvona-bus"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QJsonObject out = QJsonDocument::fromJson(child.readAllStandardOutput()).object();

        QCOMPARE(out.value(QStringLiteral("loggedIn")).toBool(), !access.isEmpty());
        QCOMPARE(out.value(QStringLiteral("access")).toString(), access);
        if (save)
            QCOMPARE(out.value(QStringLiteral("savedAccess")).toString(), QStringLiteral("n1"));
        QCOMPARE(out.value(QStringLiteral("warnings")).toInt(), mode == QLatin1String("noservice") ? 1 : 0);

        QCOMPARE(QFile::exists(legacyPath()), fileKept);
        if (fileKept) {
            QFile f(legacyPath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), file); // untouched
        }
        // A missing item reads as an empty array, which matches the rows' empty expectation.
        QCOMPARE(m_keyring.read(kAccount).value_or(QByteArray()), keyringAfter);

        // Never in the clear: no file of the program holds the new pair.
        QDirIterator it(testsupport::isolatedRoot(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains("\"n2\""), qPrintable(f.fileName()));
        }
    }
};

int main(int argc, char *argv[])
{
    // Checked first, so a child never runs QTest or the isolation step; its exit code and stdout
    // are all the parent reads.
    if (qEnvironmentVariableIsSet("TALVONA_STORE_CHILD"))
        return runChild(argc, argv); // uses the parent's private folders
    testsupport::isolateUserDirs();
    QCoreApplication app(argc, argv);
    SessionStoreStartTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "SessionStoreStartTest.moc"
