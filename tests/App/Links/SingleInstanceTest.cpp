/*
 * Tests SingleInstance both in-process and through a helper executable run as a separate process,
 * whose path comes from a build define. The cases cover argument parsing and blanking, the
 * handover of links and activations, replacing a crashed holder, relaunch ordering, a hung holder,
 * malformed or stalled messages, and the ownership and mode of the socket folder. Before each
 * test, init points XDG_RUNTIME_DIR at a fresh owner-only temporary folder, and the instance
 * directory is derived from it. Helper collects the child's stdout and kills the child if it still
 * runs at destruction; expectExit waits for a normal exit with a given code. Socket messages are a
 * 4-byte big-endian length followed by the body, as frame() builds them.
 */
#include "App/Links/SingleInstance.h"
#include "TestSupport.h"

#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int modeOf(const QString &path)
{
    struct stat st
    {
    };
    // Returns only the permission bits, for example 0700, or -1 when stat fails.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QByteArray frame(const QByteArray &body)
{
    // For example, the 8-byte body "activate" gives the length bytes 00 00 00 08 followed by the
    // text.
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    return out + body;
}

// A second start of the program, run as its own process.
class Helper
{
public:
    explicit Helper(const QStringList &args)
    {
        // Output arrives in chunks and is appended as it comes, so lines() always splits
        // everything received so far.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
            [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
        // stderr goes straight to the test's own stderr, so only the helper's report lines land in
        // m_output.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TALVONA_SINGLE_INSTANCE_HELPER), args);
    }
    ~Helper()
    {
        // Killing and waiting here stops a leftover helper from keeping the instance name into the
        // next test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QStringList lines() const { return m_output.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    bool saw(const QString &line) const { return lines().contains(line); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    // The helper watches stdin and quits normally when it reads "quit".
    void quit() { m_process.write("quit\n"); }
    void crash() { m_process.kill(); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QString m_output;
};

constexpr int kWait = 20000; // generous: the machine may be loaded

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_runtime;

    // Waits until the helper has exited and checks how.
    static void expectExit(Helper &helper, int code)
    {
        // QTRY polls with the event loop running, so readyRead handlers keep filling the output
        // while waiting.
        QTRY_VERIFY_WITH_TIMEOUT(!helper.running(), kWait);
        QCOMPARE(helper.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.process().exitCode(), code);
    }

private Q_SLOTS:
    void init()
    {
        // Each test gets its own runtime folder, so nothing left by one test
        // (or by a real running program) meets the next.
        m_runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/rt-XXXXXX"));
        QVERIFY(m_runtime->isValid());
        // Owner-only access, like a real runtime folder.
        QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    }

    void parseArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("url"); // empty: none
        QTest::addColumn<bool>("relaunch");
        QTest::addColumn<QList<int>>("blanked"); // indexes into args

        QTest::newRow("nothing") << QStringList {} << QString() << false << QList<int> {};
        QTest::newRow("link") << QStringList { "talvona://auth?token=A&refresh=R&state=S" }
                              << "talvona://auth?token=A&refresh=R&state=S" << false << QList<int> { 0 };
        QTest::newRow("relaunch") << QStringList { "--relaunch" } << QString() << true << QList<int> {};
        QTest::newRow("options around a link")
            << QStringList { "--relaunch", "-x", "talvona://slack-connected?link=L", "--other" }
            << "talvona://slack-connected?link=L" << true << QList<int> { 2 };
        QTest::newRow("first link wins, every link is hidden")
            << QStringList { "talvona://auth?token=A", "talvona://auth?token=B" } << "talvona://auth?token=A" << false
            << QList<int> { 0, 1 };
        // "token=" plus kMaxMessageBytes characters exceeds the limit, so no URL comes back, yet
        // the argument is still blanked.
        QTest::newRow("too long for a message is dropped but hidden")
            << QStringList { "talvona://auth?token=" + QString(SingleInstance::kMaxMessageBytes, QLatin1Char('t')) }
            << QString() << false << QList<int> { 0 };
    }

    void parseArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, url);
        QFETCH(bool, relaunch);
        QFETCH(QList<int>, blanked);

        // Builds an argv the way main receives it: the program name at index 0 and a null
        // terminator. storage keeps the bytes alive and writable so parseArguments can blank them
        // in place.
        std::vector<QByteArray> storage { QByteArrayLiteral("talvona") };
        for (const QString &a : args)
            storage.push_back(a.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);

        const auto request = SingleInstance::parseArguments(int(storage.size()), argv.data());
        QCOMPARE(request.url.value_or(QString()), url);
        QCOMPARE(request.url.has_value(), !url.isEmpty());
        QCOMPARE(request.relaunch, relaunch);
        for (int i = 0; i < args.size(); ++i) {
            // The offset of one skips the program name, and reading up to the first NUL makes a
            // blanked argument read as empty.
            const QByteArray now(argv[size_t(i) + 1]); // up to the first NUL
            if (blanked.contains(i))
                QVERIFY2(now.isEmpty(), qPrintable(QString::number(i)));
            else
                QCOMPARE(now, args[i].toUtf8());
        }
    }

    void secondStartHandsOverAndExits_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("url"); // empty: an activation is expected

        QTest::newRow("sign-in link") << QStringList { "talvona://auth?token=T&refresh=R&state=S" }
                                      << "talvona://auth?token=T&refresh=R&state=S";
        QTest::newRow("encoded and non-ASCII characters arrive unchanged")
            << QStringList { "talvona://slack-connected?state=%D0%B0%20b&link=жук+1" }
            << "talvona://slack-connected?state=%D0%B0%20b&link=жук+1";
        QTest::newRow("no link asks to show the program") << QStringList {} << QString();
        QTest::newRow("an option is no link") << QStringList { "--verbose" } << QString();
    }

    void secondStartHandsOverAndExits()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, url);

        SingleInstance primary;
        // An empty request claims the name without sending anything.
        QCOMPARE(primary.claimOrHandOver({}), SingleInstance::Outcome::Primary);
        QSignalSpy urls(&primary, &SingleInstance::urlReceived);
        QSignalSpy activations(&primary, &SingleInstance::activationRequested);

        Helper second(args);
        expectExit(second, 0);
        // The second start reports exactly one line and sends either a link or an activation,
        // never both.
        QCOMPARE(second.lines(), QStringList { "handed-over" });
        if (url.isEmpty()) {
            QTRY_COMPARE(activations.size(), 1);
            QCOMPARE(urls.size(), 0);
        } else {
            QTRY_COMPARE(urls.size(), 1);
            QCOMPARE(urls.first().first().toString(), url);
            QCOMPARE(activations.size(), 0);
        }
    }

    void firstStartKeepsItsLinkAndHidesItFromOthers()
    {
        Helper first({ QStringLiteral("talvona://auth?token=SECRET-ACCESS&refresh=R&state=S") });
        QTRY_VERIFY_WITH_TIMEOUT(first.saw(QStringLiteral("primary")), kWait);
        QVERIFY(first.saw(QStringLiteral("own-url talvona://auth?token=SECRET-ACCESS&refresh=R&state=S")));

        // The process's cmdline is read from its live argument memory, so the token must be gone
        // once the helper's parseArguments has blanked it.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(first.pid()));
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        QVERIFY(!cmdline.readAll().contains("SECRET-ACCESS"));

        Helper second({ QStringLiteral("talvona://asana-connected?state=A&link=L") });
        expectExit(second, 0);
        // The primary keeps serving links after handling its own.
        QTRY_VERIFY(first.saw(QStringLiteral("url talvona://asana-connected?state=A&link=L")));

        // A clean exit frees the name at once.
        first.quit();
        expectExit(first, 0);
        SingleInstance next;
        QCOMPARE(next.claimOrHandOver({}), SingleInstance::Outcome::Primary);
    }

    void crashedInstanceIsReplaced()
    {
        Helper crashed({});
        QTRY_VERIFY_WITH_TIMEOUT(crashed.saw(QStringLiteral("primary")), kWait);
        crashed.crash();
        QVERIFY(crashed.process().waitForFinished(kWait));
        SingleInstance probe;
        QVERIFY2(QFile::exists(probe.socketPath()), "a crash leaves the socket file behind");

        // The successor must claim despite the leftover socket file and then receive links on it.
        SingleInstance successor;
        QCOMPARE(successor.claimOrHandOver({}), SingleInstance::Outcome::Primary);
        QSignalSpy urls(&successor, &SingleInstance::urlReceived);
        Helper later({ QStringLiteral("talvona://auth?state=S") });
        expectExit(later, 0);
        QTRY_COMPARE(urls.size(), 1);
    }

    void relaunchWaitsForTheOldInstanceToExit()
    {
        Helper old({});
        QTRY_VERIFY_WITH_TIMEOUT(old.saw(QStringLiteral("primary")), kWait);

        Helper relaunched({ QStringLiteral("--relaunch") });
        QVERIFY(relaunched.process().waitForStarted(kWait));
        // While the old one runs, the new one must neither hand over nor claim.
        QTest::qWait(1500);
        QVERIFY(relaunched.running());
        // No output means the relaunched process neither handed over nor claimed while the old one
        // held the name.
        QCOMPARE(relaunched.lines(), QStringList {});

        old.quit();
        expectExit(old, 0);
        QTRY_VERIFY_WITH_TIMEOUT(relaunched.saw(QStringLiteral("primary")), kWait);
        QVERIFY2(!old.saw(QStringLiteral("activate")), "the relaunched process handed itself to the old one");
        QVERIFY(relaunched.running());
    }

    void holderThatNeverAnswersMakesTheStartFail()
    {
        // A live holder of the lock without a listening socket (hung program).
        QVERIFY(QDir().mkpath(SingleInstance::instanceDirectory()));
        // The test process itself takes the lock, so the helper cannot claim, and its connection
        // finds no server; it must print "failed" and exit with code 1.
        QLockFile lock(SingleInstance::instanceDirectory() + QStringLiteral("/instance.lock"));
        QVERIFY(lock.tryLock(0));

        Helper second({ QStringLiteral("talvona://auth?state=S") });
        expectExit(second, 1);
        QCOMPARE(second.lines(), QStringList { "failed" });
    }

    void malformedMessagesAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        QByteArray tooLong(4, '\0');
        // The length field is one over the limit, with 64 body bytes after it.
        qToBigEndian<quint32>(quint32(SingleInstance::kMaxMessageBytes + 1), tooLong.data());
        QTest::newRow("length over the limit") << tooLong + QByteArray(64, 'a');
        // A zero length field with no body.
        QTest::newRow("empty message") << QByteArray(4, '\0');
        QTest::newRow("unknown kind") << frame("open talvona://auth?state=S");
        QTest::newRow("empty link") << frame("url ");
        QTest::newRow("control character in the link") << frame("url talvona://auth?state=S\n&token=T");
        QTest::newRow("not UTF-8") << frame("url talvona://auth?state=\xff\xfe");
        // One extra byte after a complete frame.
        QTest::newRow("bytes after the message") << frame("activate") + "x";
        // Two complete frames in a single write.
        QTest::newRow("two messages at once") << frame("activate") + frame("activate");
    }

    void malformedMessagesAreDropped()
    {
        QFETCH(QByteArray, bytes);

        SingleInstance primary;
        QCOMPARE(primary.claimOrHandOver({}), SingleInstance::Outcome::Primary);
        QSignalSpy urls(&primary, &SingleInstance::urlReceived);
        QSignalSpy activations(&primary, &SingleInstance::activationRequested);

        QLocalSocket peer;
        peer.connectToServer(primary.socketPath());
        QVERIFY(peer.waitForConnected(kWait));
        peer.write(bytes);
        QVERIFY(peer.waitForBytesWritten(kWait));
        // The server closes the connection itself, and the test waits until the peer sees the
        // disconnect.
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, kWait);
        QCOMPARE(peer.readAll(), QByteArray()); // no acknowledgement
        QCOMPARE(urls.size(), 0);
        QCOMPARE(activations.size(), 0);

        // The server still takes well-formed messages afterwards.
        Helper second({});
        expectExit(second, 0);
        QTRY_COMPARE(activations.size(), 1);
    }

    void stalledPeerBlocksNobody()
    {
        SingleInstance primary;
        QCOMPARE(primary.claimOrHandOver({}), SingleInstance::Outcome::Primary);
        QSignalSpy urls(&primary, &SingleInstance::urlReceived);

        QLocalSocket stalled;
        stalled.connectToServer(primary.socketPath());
        QVERIFY(stalled.waitForConnected(kWait));
        // The length field promises 32 body bytes, but only 4 follow.
        stalled.write(QByteArray("\0\0\0\x20url ", 8)); // promises more, sends no more
        QVERIFY(stalled.waitForBytesWritten(kWait));

        Helper second({ QStringLiteral("talvona://auth?state=S") });
        expectExit(second, 0);
        // The second start is served while the first connection is still stalled.
        QTRY_COMPARE(urls.size(), 1);
        // The stalled peer is dropped after a while, without a message.
        QTRY_COMPARE_WITH_TIMEOUT(stalled.state(), QLocalSocket::UnconnectedState, kWait);
        QCOMPARE(urls.size(), 1);
    }

    void socketFolderIsPrivateAndPerUser()
    {
        const QString dir = SingleInstance::instanceDirectory();
        // The folder is the runtime directory plus a fixed prefix and the numeric user id.
        QCOMPARE(dir, m_runtime->path() + QStringLiteral("/talvona-") + QString::number(::getuid()));
        // A folder left too open (by hand, or an old version) is tightened.
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);

        SingleInstance primary;
        QCOMPARE(primary.claimOrHandOver({}), SingleInstance::Outcome::Primary);
        // Claiming tightens the 0755 folder back to owner-only.
        QCOMPARE(modeOf(dir), 0700);
        QVERIFY(primary.socketPath().startsWith(dir + QLatin1Char('/')));
        QVERIFY(QFile::exists(primary.socketPath()));
    }

    void folderThatIsNotOursIsRefused()
    {
        // A symbolic link planted where the folder belongs is not followed.
        QTemporaryDir elsewhere;
        // The instance directory's path is made a symbolic link to another temporary folder before
        // any claim.
        QVERIFY(QFile::link(elsewhere.path(), SingleInstance::instanceDirectory()));
        SingleInstance instance;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not a folder of this user")));
        QCOMPARE(instance.claimOrHandOver({}), SingleInstance::Outcome::Failed);
        QVERIFY(!instance.isPrimary());
        // Nothing was created through the link.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }
};

TALVONA_TEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
