/*
 * Checks how a device hash is derived: a machine id is read from the first usable file in a list
 * of candidate paths, hashed, and kept for the rest of the process. Tests point `MachineId` at
 * fixture files under the isolated test root through `setSourcePathsForTesting`, then check
 * `MachineId::read` and the `HardwareID` helpers. The pinned id and hash pairs fail if the hashing
 * or its salt ever changes. The final test relies on making the first `hwHash` call in the
 * process, because the result is cached after that call.
 */
#include "Core/Session/HardwareID.h"
#include "Platform/System/MachineId.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace {

// Pinned: the device hash of a machine must never change between versions,
// so these values also guard the salt.
const QString kMachineId = QStringLiteral("3d1219c7c4c5404aaa1f6d2a48adfda4");
// Expected hash of `kMachineId`. Both the data-driven hash test and the cached `hwHash` test
// compare against it, so the two paths must agree.
const QString kMachineHash = QStringLiteral("3a98ce2058d386ad8fc7f07b55dd8626ef72d9af3fd01fa91fcb96bbeecaa36d");

// Writes content to a file named `name` under the isolated root and returns its path, replacing
// any earlier file with that name. Returns an empty string if the open fails or fewer bytes are
// written; callers check this with `isEmpty`. Empty content writes 0 bytes, and 0 equals the size,
// so the call still succeeds.
QString fixture(const QString &name, const QByteArray &content)
{
    const QString path = testsupport::isolatedRoot() + QStringLiteral("/") + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return {};
    return path;
}

} // namespace

// QtTest runs each `_data` slot to fill a table, then runs the slot of the same name once per row,
// with `QFETCH` reading that row's columns.
class SessionDeviceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Known SHA-256 vectors for the hex helper. The 56-byte "two blocks" message needs 56 + 1
    // padding byte + 8 length bytes = 65 bytes, which spills into a second 64-byte block. The last
    // row feeds non-ASCII text, so the conversion from `QString` to bytes is covered as well.
    void sha256MatchesTheStandardVectors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << ""
                               << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("abc") << "abc"
                             << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        QTest::newRow("two blocks") << "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"
                                    << "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
        QTest::newRow("UTF-8 bytes") << "привет"
                                     << "e58f1e8c55fa105bdd3f40e5037eb0b039b5998d52c05e6cd98878dd2da5cab2";
    }
    void sha256MatchesTheStandardVectors()
    {
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(HardwareID::detail::sha256Hex(text), hex);
    }

    // The id is hashed exactly as given. An upper-case, dashed form of the pinned id yields a
    // different hash than the pinned one, surrounding blanks stay in, and an empty id yields an
    // empty string rather than the hash of empty input.
    void machineIdIsHashedUnchanged_data()
    {
        QTest::addColumn<QString>("machineId");
        QTest::addColumn<QString>("hash");
        QTest::newRow("machine id") << kMachineId << kMachineHash;
        QTest::newRow("no case folding") << "3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4"
                                         << "d9390c3c4b4ddb232504d03928e0e9b9f7badb3e80137b203ae1b966dbeabd79";
        QTest::newRow("no trimming") << " id-with-blanks "
                                     << "98ab592f6e164ae7643c696a1d11084172b1c5b5bed6b10b5ddbead44bb4a8ce";
        QTest::newRow("empty id gives empty hash") << ""
                                                   << "";
    }
    void machineIdIsHashedUnchanged()
    {
        QFETCH(QString, machineId);
        QFETCH(QString, hash);
        QCOMPARE(HardwareID::detail::hashForMachineId(machineId), hash);
    }

    // `first` and `second` are the contents of two candidate files in priority order. Exactly one
    // trailing line break is stripped. A file that is missing, or empty after stripping, falls
    // through to the next one, and if no file is usable the result is an empty string.
    void machineIdFiles_data()
    {
        QTest::addColumn<QByteArray>("first"); // "-" for a missing file
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line break stripped") << QByteArray("abc\n") << QByteArray("-") << "abc";
        QTest::newRow("no line break") << QByteArray("abc") << QByteArray("-") << "abc";
        QTest::newRow("only one line break stripped") << QByteArray("abc\n\n") << QByteArray("-") << "abc\n";
        QTest::newRow("blanks kept") << QByteArray(" abc \n") << QByteArray("-") << " abc ";
        QTest::newRow("first wins") << QByteArray("one\n") << QByteArray("two\n") << "one";
        QTest::newRow("first missing") << QByteArray("-") << QByteArray("two\n") << "two";
        QTest::newRow("first empty") << QByteArray("") << QByteArray("two\n") << "two";
        // "\n" strips to an empty string, so it counts as empty and the second file wins.
        QTest::newRow("first only a line break") << QByteArray("\n") << QByteArray("two") << "two";
        QTest::newRow("none readable") << QByteArray("-") << QByteArray("-") << "";
    }
    void machineIdFiles()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, expected);
        // Nothing is ever written at this path, so it stands for an unreadable source.
        const QString missing = testsupport::isolatedRoot() + QStringLiteral("/no-such-file");
        const QString a = first == "-" ? missing : fixture(QStringLiteral("id-a"), first);
        const QString b = second == "-" ? missing : fixture(QStringLiteral("id-b"), second);
        // A failed fixture would return an empty path and leave the row testing something else, so
        // that case fails here first.
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        MachineId::setSourcePathsForTesting({ a, b });
        QCOMPARE(MachineId::read(), expected);
    }

    // Runs once in this process: the hash is computed at its first read only.
    void hwHashIsComputedOnceFromTheMachineId()
    {
        const QString path = fixture(QStringLiteral("machine-id"), kMachineId.toLatin1() + "\n");
        MachineId::setSourcePathsForTesting({ path });
        // This first call reads the fixture and computes the hash.
        const QString &first = HardwareID::hwHash();
        QCOMPARE(first, kMachineHash);

        // The same file is rewritten with a different id. The second call must still return the
        // cached value, and the equal addresses below show the same stored string is returned, not
        // a fresh string that happens to be equal.
        QVERIFY(!fixture(QStringLiteral("machine-id"), "another-id\n").isEmpty());
        const QString &second = HardwareID::hwHash();
        QCOMPARE(second, kMachineHash);
        QCOMPARE(&second, &first);
    }
};

TALVONA_TEST_MAIN(SessionDeviceTest)
#include "SessionDeviceTest.moc"
