/*
 * Checks the shared AuthStore against the desktop keyring and UserDefaults. The token pair is
 * written as one JSON item under a fixed account, read back, replaced and cleared, and a legacy
 * token file is removed once the keyring holds the pair. Four sign-in flows each issue a one-time
 * state string, stored under its own UserDefaults key and consumed at most once. QtTest runs the
 * slots in declaration order and they all share the singleton. The signed-out check relies on
 * initTestCase having emptied both the keyring item and the file, and later tests start from
 * whatever earlier ones left.
 */
#include "Core/Session/AuthStore.h"
#include "Platform/System/SecretStoreLibsecret.h"
#include "Storage/Settings/AppPaths.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>

namespace {

// The keyring item's account name; it must stay the same across versions.
const QString kAccount = QStringLiteral("backend-tokens");

// Indexed by flow number 0 to 3, and also used to name the data rows. The order must match the
// case labels in issue and consume, where flow 3 is the default branch.
const char *const kFlowKeys[]
    = { "pendingAuthState", "pendingAsanaState", "pendingGoogleDriveState", "pendingSlackState" };

// Maps a flow number onto the store's own issue method; any number other than 0, 1 or 2 takes the
// last flow.
QString issue(int flow)
{
    auto &s = AuthStore::shared();
    switch (flow) {
    case 0:
        return s.issuePendingAuthState();
    case 1:
        return s.issueAsanaPendingState();
    case 2:
        return s.issueGoogleDrivePendingState();
    default:
        return s.issueSlackPendingState();
    }
}

// Returns whether state matched the stored value for that flow. The tests below show that a
// matching call and a wrong one both leave the flow's key removed.
bool consume(int flow, const QString &state)
{
    auto &s = AuthStore::shared();
    switch (flow) {
    case 0:
        return s.consumePendingAuthState(state);
    case 1:
        return s.consumeAsanaPendingState(state);
    case 2:
        return s.consumeGoogleDrivePendingState(state);
    default:
        return s.consumeSlackPendingState(state);
    }
}

QString keyOf(int flow) { return QString::fromLatin1(kFlowKeys[flow]); }

void addFlowRows()
{
    QTest::addColumn<int>("flow");
    for (int i = 0; i < 4; ++i)
        QTest::newRow(kFlowKeys[i]) << i;
}

} // namespace

class SessionStoreTest : public QObject
{
    Q_OBJECT

    SecretStoreLibsecret m_keyring;

private Q_SLOTS:
    // A failed removal is taken to mean there is no Secret Service, and it skips the whole
    // program. Deleting the legacy file as well gives startsSignedOutWithNothingStored an empty
    // start.
    void initTestCase()
    {
        // Other test programs of the same desktop session may have left a pair.
        if (!m_keyring.remove(kAccount))
            QSKIP("no Secret Service in this session");
        QFile::remove(AppPaths::dataFile(QStringLiteral("auth-tokens.json")));
    }

    void cleanupTestCase() { m_keyring.remove(kAccount); }

    void startsSignedOutWithNothingStored()
    {
        QVERIFY(!AuthStore::shared().isLoggedIn());
        QVERIFY(!AuthStore::shared().tokens());
    }

    void pairRoundTripsThroughTheKeyring()
    {
        auto &store = AuthStore::shared();
        QSignalSpy tokens(&store, &AuthStore::tokensChanged);
        QSignalSpy loggedIn(&store, &AuthStore::isLoggedInChanged);

        // Each save emits both signals even while already signed in, so two saves give a count of
        // 2 on each spy.
        store.save(QStringLiteral("a1"), QStringLiteral("r1"));
        QCOMPARE(store.tokens(), (AuthStore::Tokens { QStringLiteral("a1"), QStringLiteral("r1") }));
        QVERIFY(store.isLoggedIn());
        QCOMPARE(m_keyring.read(kAccount), QByteArray(R"({"accessToken":"a1","refreshToken":"r1"})"));

        store.save(QStringLiteral("a2"), QStringLiteral("r2"));
        QVERIFY(store.isLoggedIn());
        QCOMPARE(m_keyring.read(kAccount), QByteArray(R"({"accessToken":"a2","refreshToken":"r2"})"));
        QCOMPARE(tokens.count(), 2);
        QCOMPARE(loggedIn.count(), 2);

        // The item is the one other tools find by schema and account.
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
        // Runs only where secret-tool is installed. It finds the item by its schema and account
        // attributes, which shows that outside tools see the same item.
        if (!tool.isEmpty()) {
            QProcess lookup;
            lookup.start(tool,
                { QStringLiteral("lookup"), QStringLiteral("xdg:schema"), QStringLiteral("ru.talvona.tokens"),
                    QStringLiteral("account"), kAccount });
            QVERIFY(lookup.waitForFinished(30000));
            QCOMPARE(
                lookup.readAllStandardOutput().trimmed(), QByteArray(R"({"accessToken":"a2","refreshToken":"r2"})"));
        }

        store.clear();
        QVERIFY(!store.isLoggedIn());
        QVERIFY(!store.tokens());
        QVERIFY(!m_keyring.read(kAccount));
        // The count of 4 comes from two saves plus two clears, one of which had nothing to remove.
        store.clear(); // nothing to delete: no failure, still announced
        QVERIFY(!store.isLoggedIn());
        QCOMPARE(loggedIn.count(), 4);
    }

    void saveRemovesALegacyFileOnceTheKeyringHoldsThePair()
    {
        const QString legacy = AppPaths::dataFile(QStringLiteral("auth-tokens.json"));
        // The keyring write comes first, and only after it is the legacy file gone. The second
        // half shows that clear also deletes a legacy file.
        QVERIFY(AppPaths::writeFileAtomically(legacy, R"({"accessToken":"old","refreshToken":"old"})"));
        AuthStore::shared().save(QStringLiteral("a3"), QStringLiteral("r3"));
        QVERIFY(!QFile::exists(legacy));
        QCOMPARE(m_keyring.read(kAccount), QByteArray(R"({"accessToken":"a3","refreshToken":"r3"})"));

        QVERIFY(AppPaths::writeFileAtomically(legacy, R"({"accessToken":"old","refreshToken":"old"})"));
        AuthStore::shared().clear();
        QVERIFY(!QFile::exists(legacy));
    }

    void issuedStatesAre48LowerHexDigitsAndStored_data() { addFlowRows(); }
    void issuedStatesAre48LowerHexDigitsAndStored()
    {
        QFETCH(int, flow);
        // Each state is exactly 48 lowercase hex characters. The second issue replaces the stored
        // value, so the first value no longer consumes.
        static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{48}$"));
        const QString first = issue(flow);
        QVERIFY2(shape.match(first).hasMatch(), qPrintable(first));
        QCOMPARE(UserDefaults::stringValue(keyOf(flow)), first);
        const QString second = issue(flow);
        QVERIFY(shape.match(second).hasMatch());
        QVERIFY(second != first);
        QCOMPARE(UserDefaults::stringValue(keyOf(flow)), second); // replaced
        QVERIFY(!consume(flow, first));
    }

    void aStateIsConsumedOnce_data() { addFlowRows(); }
    void aStateIsConsumedOnce()
    {
        QFETCH(int, flow);
        const QString state = issue(flow);
        QVERIFY(consume(flow, state));
        QVERIFY(!UserDefaults::contains(keyOf(flow)));
        QVERIFY(!consume(flow, state));
    }

    void aWrongValueDestroysTheState_data() { addFlowRows(); }
    void aWrongValueDestroysTheState()
    {
        QFETCH(int, flow);
        const QString state = issue(flow);
        // Upper case differs from the issued lowercase hex, so this is a mismatch. It still
        // removes the stored state, and the correct value then fails too.
        QVERIFY(!consume(flow, state.toUpper()));
        QVERIFY(!UserDefaults::contains(keyOf(flow)));
        QVERIFY(!consume(flow, state));
    }

    void anEmptyOrMissingStateNeverMatches_data() { addFlowRows(); }
    void anEmptyOrMissingStateNeverMatches()
    {
        QFETCH(int, flow);
        // A stored empty string must not match an empty argument. The call still drops the key,
        // after which neither an empty string nor other text matches.
        UserDefaults::setValue(keyOf(flow), QString());
        QVERIFY(!consume(flow, QString()));
        QVERIFY(!UserDefaults::contains(keyOf(flow)));
        QVERIFY(!consume(flow, QString()));
        QVERIFY(!consume(flow, QStringLiteral("abc")));
    }

    void flowsDoNotTouchEachOther()
    {
        QString states[4];
        for (int i = 0; i < 4; ++i)
            states[i] = issue(i);
        issue(1); // a new Asana state leaves the others alone
        // states[1] was replaced by the second issue(1), so only flows 0, 2 and 3 still consume
        // their first values.
        QVERIFY(consume(2, states[2]));
        QCOMPARE(UserDefaults::stringValue(keyOf(0)), states[0]);
        QCOMPARE(UserDefaults::stringValue(keyOf(3)), states[3]);
        QVERIFY(consume(0, states[0]));
        QVERIFY(consume(3, states[3]));
        QVERIFY(!consume(1, states[1]));
    }
};

TALVONA_TEST_MAIN(SessionStoreTest)
#include "SessionStoreTest.moc"
