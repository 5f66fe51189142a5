#include "App/Links/UrlSchemeHandler.h"
#include "TestSupport.h"
#include "UI/Shell/AppNavigator.h"

#include <QCoro/QCoroTimer>
#include <QMap>
#include <QSignalSpy>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Filled by captureMessages and cleared in init, so each test function sees only its own log
// lines, in the order they were emitted.
QStringList g_messages;

// Drops the message type and context, so warnings and debug lines land in the same list and are
// compared as plain text.
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message) { g_messages << message; }

// Stands for the token store, the session, the integration clients and the
// main window, and writes down what the handler asked of them.
struct FakeServices
{
    // Keys come back sorted from QMap::keys(), which is why the expected stillPending texts are
    // alphabetical.
    QMap<QString, QString> pending; // flow -> stored one-time state
    QStringList calls;
    bool finalizeSucceeds = true;

    bool consume(const QString &flow, const QString &state)
    {
        // take() removes the entry even when the state does not match, so a wrong guess also uses
        // the stored state up. Example: pending {auth: st-auth}, consume("auth", "st-wrong")
        // records "consume-auth(st-wrong)=no" and leaves no auth entry.
        const QString stored = pending.take(flow);
        // A missing flow gives an empty stored value that never matches, so a second consume of
        // the same flow always answers no.
        const bool match = !stored.isEmpty() && stored == state;
        calls << QStringLiteral("consume-%1(%2)=%3")
                     .arg(flow, state, match ? QStringLiteral("yes") : QStringLiteral("no"));
        return match;
    }

    // The 1 ms sleep makes finalize really suspend, so the handler resumes only later; the
    // deletion test depends on that gap.
    QCoro::Task<bool> finalize(QString flow, QString link)
    {
        co_await QCoro::sleepFor(1ms); // a request takes a while
        calls << QStringLiteral("finalize-%1(%2)=%3")
                     .arg(flow, link, finalizeSucceeds ? QStringLiteral("yes") : QStringLiteral("no"));
        co_return finalizeSucceeds;
    }

    // Every lambda captures this, so the FakeServices must outlive the handler and any finalize
    // still running.
    UrlSchemeHandler::Services services()
    {
        UrlSchemeHandler::Services s;
        s.consumeAuthState = [this](const QString &st) { return consume(QStringLiteral("auth"), st); };
        s.consumeAsanaState = [this](const QString &st) { return consume(QStringLiteral("asana"), st); };
        s.consumeSlackState = [this](const QString &st) { return consume(QStringLiteral("slack"), st); };
        s.consumeGoogleDriveState = [this](const QString &st) { return consume(QStringLiteral("gdrive"), st); };
        s.saveTokens = [this](const QString &a, const QString &r) { calls << QStringLiteral("save(%1,%2)").arg(a, r); };
        // The call is recorded only after a suspension; rows still expect "refresh" as soon as
        // urlHandled fires, so they pass only if the handler awaits this task before signalling.
        s.refreshAccount = [this]() -> QCoro::Task<void> {
            co_await QCoro::sleepFor(1ms);
            calls << QStringLiteral("refresh");
        };
        s.finalizeAsana = [this](const QString &l) { return finalize(QStringLiteral("asana"), l); };
        s.finalizeSlack = [this](const QString &l) { return finalize(QStringLiteral("slack"), l); };
        s.finalizeGoogleDrive = [this](const QString &l) { return finalize(QStringLiteral("gdrive"), l); };
        s.openSettingsPage
            = [this](SettingsTab tab) { calls << QStringLiteral("open(%1)").arg(AppNavigator::tabId(tab)); };
        return s;
    }

    // Every row starts with all four states stored, so stillPending shows exactly which flows the
    // URL consumed.
    void issueAllStates()
    {
        pending
            = { { "auth", "st-auth" }, { "asana", "st-asana" }, { "slack", "st-slack" }, { "gdrive", "st-gdrive" } };
    }
};

// The expected messages name the flow and the reason but carry no token, state or link value.
const QString kMismatchAuth = QStringLiteral("talvona_auth_url_rejected: state mismatch");
const QString kMismatchAsana = QStringLiteral("talvona_asana_url_rejected: state mismatch");
const QString kMismatchSlack = QStringLiteral("talvona_slack_url_rejected: state mismatch");
const QString kMismatchGdrive = QStringLiteral("talvona_gdrive_url_rejected: state mismatch");
const QString kNoLinkAsana = QStringLiteral("talvona_asana_url_rejected: missing link token");
const QString kNoLinkSlack = QStringLiteral("talvona_slack_url_rejected: missing link token");
const QString kNoLinkGdrive = QStringLiteral("talvona_gdrive_url_rejected: missing link token");
// Written in QMap key order, to match fake.pending.keys() joined by spaces.
const QString kAllFlows = QStringLiteral("asana auth gdrive slack");

} // namespace

class UrlSchemeHandlerTest : public QObject
{
    Q_OBJECT

private:
    // Kept so cleanup can put back whatever handler was active before init replaced it.
    QtMessageHandler m_previous = nullptr;

    static void handleAndWait(UrlSchemeHandler &handler, const QString &url)
    {
        // The spy is created before handleUrl so that an urlHandled emitted during the call is not
        // missed.
        QSignalSpy done(&handler, &UrlSchemeHandler::urlHandled);
        handler.handleUrl(url);
        QVERIFY(done.wait(20000));
    }

    static void expectNoSecretsLogged()
    {
        // All secret values in these tests begin with tok-, st- or lnk-, so a log line that echoes
        // any of them fails the check and is printed.
        for (const QString &m : std::as_const(g_messages)) {
            for (const char *secret : { "tok-", "st-", "lnk-" })
                QVERIFY2(!m.contains(QLatin1String(secret)), qPrintable(m));
        }
    }

private Q_SLOTS:
    void init()
    {
        g_messages.clear();
        m_previous = qInstallMessageHandler(captureMessages);
    }
    void cleanup() { qInstallMessageHandler(m_previous); }

    void callbacks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("finalizeSucceeds");
        // Space-joined; an empty text means the handler reached no service at all.
        QTest::addColumn<QString>("calls"); // what reached the services, in order
        QTest::addColumn<QStringList>("logged"); // exact log lines
        QTest::addColumn<QString>("stillPending"); // flows whose state is still stored

        // Order matters: the state is consumed before tokens are saved, and the account refresh
        // comes last.
        const QString signIn = QStringLiteral("consume-auth(st-auth)=yes save(tok-A,tok-R) refresh");
        const QString afterAuth = QStringLiteral("asana gdrive slack");

        // Sign-in.
        QTest::newRow("sign-in stores the tokens, then refreshes the account")
            << "talvona://auth?token=tok-A&refresh=tok-R&state=st-auth" << true << signIn << QStringList {}
            << afterAuth;
        // The wrong state still uses the stored one up, so auth is missing from the pending flows
        // afterwards.
        QTest::newRow("sign-in with a wrong state uses the stored one up")
            << "talvona://auth?token=tok-A&refresh=tok-R&state=st-wrong" << true << "consume-auth(st-wrong)=no"
            << QStringList { kMismatchAuth } << afterAuth;
        // With no state item the handler never calls consume, yet it logs the mismatch, and the
        // stored state survives.
        QTest::newRow("sign-in without a query keeps the stored state")
            << "talvona://auth" << true << "" << QStringList { kMismatchAuth } << kAllFlows;
        QTest::newRow("sign-in with an empty query")
            << "talvona://auth?" << true << "" << QStringList { kMismatchAuth } << kAllFlows;
        QTest::newRow("sign-in with an empty state") << "talvona://auth?token=tok-A&refresh=tok-R&state=" << true << ""
                                                     << QStringList { kMismatchAuth } << kAllFlows;
        QTest::newRow("sign-in with a valueless state") << "talvona://auth?token=tok-A&refresh=tok-R&state" << true
                                                        << "" << QStringList { kMismatchAuth } << kAllFlows;
        // When an item repeats, the last value is used: st-auth here, so sign-in succeeds.
        QTest::newRow("the last state wins") << "talvona://auth?state=st-wrong&token=tok-A&refresh=tok-R&state=st-auth"
                                             << true << signIn << QStringList {} << afterAuth;
        // A trailing valueless state overrides the earlier valid one and counts as absent, so
        // consume is never called.
        QTest::newRow("a last valueless state makes it absent")
            << "talvona://auth?state=st-auth&token=tok-A&refresh=tok-R&state" << true << ""
            << QStringList { kMismatchAuth } << kAllFlows;
        QTest::newRow("item names are case-sensitive") << "talvona://auth?token=tok-A&refresh=tok-R&State=st-auth"
                                                       << true << "" << QStringList { kMismatchAuth } << kAllFlows;
        // The state is consumed, but with no refresh token neither save nor refresh happens, and
        // no line is logged.
        QTest::newRow("no refresh token: state used up, nothing stored, nothing logged")
            << "talvona://auth?token=tok-A&state=st-auth" << true << "consume-auth(st-auth)=yes" << QStringList {}
            << afterAuth;
        QTest::newRow("empty refresh token") << "talvona://auth?token=tok-A&refresh=&state=st-auth" << true
                                             << "consume-auth(st-auth)=yes" << QStringList {} << afterAuth;
        QTest::newRow("valueless access token") << "talvona://auth?token&refresh=tok-R&state=st-auth" << true
                                                << "consume-auth(st-auth)=yes" << QStringList {} << afterAuth;
        QTest::newRow("a later valueless token drops the earlier one")
            << "talvona://auth?token=tok-A&refresh=tok-R&state=st-auth&token" << true << "consume-auth(st-auth)=yes"
            << QStringList {} << afterAuth;
        // %2F, %20 and %2D decode to '/', space and '-', while '+' stays a literal plus, so
        // st%2Dauth matches the stored st-auth.
        QTest::newRow("values are percent-decoded and '+' stays")
            << "talvona://auth?token=tok%2FA%20b&refresh=tok+R&state=st%2Dauth" << true
            << "consume-auth(st-auth)=yes save(tok/A b,tok+R) refresh" << QStringList {} << afterAuth;
        QTest::newRow("path, fragment and other items are ignored")
            << "talvona://auth/some/path?x=1&token=tok-A&refresh=tok-R&state=st-auth#tail" << true << signIn
            << QStringList {} << afterAuth;

        // Integrations.
        QTest::newRow("asana link finished, then the integrations page")
            << "talvona://asana-connected?state=st-asana&link=lnk-L" << true
            << "consume-asana(st-asana)=yes finalize-asana(lnk-L)=yes open(integrations)" << QStringList {}
            << "auth gdrive slack";
        // After a good state but no link, finalize and the settings page are both skipped and the
        // missing-link line is logged.
        QTest::newRow("asana without a link opens nothing")
            << "talvona://asana-connected?state=st-asana" << true << "consume-asana(st-asana)=yes"
            << QStringList { kNoLinkAsana } << "auth gdrive slack";
        QTest::newRow("asana without a query")
            << "talvona://asana-connected" << true << "" << QStringList { kMismatchAsana } << kAllFlows;
        QTest::newRow("slack link finished")
            << "talvona://slack-connected?link=lnk-L&state=st-slack" << true
            << "consume-slack(st-slack)=yes finalize-slack(lnk-L)=yes open(integrations)" << QStringList {}
            << "asana auth gdrive";
        // The integrations page opens whether finalize reports true or false.
        QTest::newRow("slack page opens also when the finalize fails")
            << "talvona://slack-connected?link=lnk-L&state=st-slack" << false
            << "consume-slack(st-slack)=yes finalize-slack(lnk-L)=no open(integrations)" << QStringList {}
            << "asana auth gdrive";
        QTest::newRow("slack with a wrong state")
            << "talvona://slack-connected?state=st-wrong&link=lnk-L" << true << "consume-slack(st-wrong)=no"
            << QStringList { kMismatchSlack } << "asana auth gdrive";
        QTest::newRow("slack with an empty link")
            << "talvona://slack-connected?state=st-slack&link=" << true << "consume-slack(st-slack)=yes"
            << QStringList { kNoLinkSlack } << "asana auth gdrive";
        // States are kept per flow: the sign-in state offered to slack fails and uses up slack's
        // state, while auth's stays stored.
        QTest::newRow("the sign-in state does not open an integration")
            << "talvona://slack-connected?state=st-auth&link=lnk-L" << true << "consume-slack(st-auth)=no"
            << QStringList { kMismatchSlack } << "asana auth gdrive";
        QTest::newRow("google drive link finished")
            << "talvona://google-drive-connected?state=st-gdrive&link=lnk-L" << true
            << "consume-gdrive(st-gdrive)=yes finalize-gdrive(lnk-L)=yes open(integrations)" << QStringList {}
            << "asana auth slack";
        QTest::newRow("google drive without a state") << "talvona://google-drive-connected?link=lnk-L" << true << ""
                                                      << QStringList { kMismatchGdrive } << kAllFlows;
        QTest::newRow("google drive with a valueless link")
            << "talvona://google-drive-connected?state=st-gdrive&link" << true << "consume-gdrive(st-gdrive)=yes"
            << QStringList { kNoLinkGdrive } << "asana auth slack";

        // Ignored without a word.
        const QString silent = "";
        // Ignored URLs reach no service, log nothing and leave every state stored.
        QTest::newRow("unknown host") << "talvona://settings?state=st-auth" << true << silent << QStringList {}
                                      << kAllFlows;
        QTest::newRow("another scheme") << "https://auth?token=tok-A&refresh=tok-R&state=st-auth" << true << silent
                                        << QStringList {} << kAllFlows;
        QTest::newRow("scheme compared exactly") << "TALVONA://auth?token=tok-A&refresh=tok-R&state=st-auth" << true
                                                 << silent << QStringList {} << kAllFlows;
        QTest::newRow("host compared exactly") << "talvona://Auth?token=tok-A&refresh=tok-R&state=st-auth" << true
                                               << silent << QStringList {} << kAllFlows;
        QTest::newRow("no host") << "talvona:auth?token=tok-A&refresh=tok-R&state=st-auth" << true << silent
                                 << QStringList {} << kAllFlows;
        QTest::newRow("empty host") << "talvona:///auth?token=tok-A&refresh=tok-R&state=st-auth" << true << silent
                                    << QStringList {} << kAllFlows;
        // A bad escape or a raw blank makes the text not count as a link, so it is ignored
        // silently rather than logged as a mismatch.
        QTest::newRow("not a link: bad escape")
            << "talvona://auth?state=%zz" << true << silent << QStringList {} << kAllFlows;
        QTest::newRow("not a link: blank")
            << "talvona://auth?state=st auth" << true << silent << QStringList {} << kAllFlows;
        QTest::newRow("empty text") << "" << true << silent << QStringList {} << kAllFlows;
    }

    void callbacks()
    {
        QFETCH(QString, url);
        QFETCH(bool, finalizeSucceeds);
        QFETCH(QString, calls);
        QFETCH(QStringList, logged);
        QFETCH(QString, stillPending);

        // A fresh fake and handler for each row keep consumed states and recorded calls from
        // carrying over between rows.
        FakeServices fake;
        fake.issueAllStates();
        fake.finalizeSucceeds = finalizeSucceeds;
        UrlSchemeHandler handler(fake.services());
        handleAndWait(handler, url);

        QCOMPARE(fake.calls.join(QLatin1Char(' ')), calls);
        QCOMPARE(g_messages, logged);
        QCOMPARE(fake.pending.keys().join(QLatin1Char(' ')), stillPending);
        expectNoSecretsLogged();
    }

    // Both URLs are queued before the event loop runs, so both are in flight together; only the
    // first may consume the state.
    void sameCallbackTwiceIsRejectedTheSecondTime()
    {
        FakeServices fake;
        fake.issueAllStates();
        UrlSchemeHandler handler(fake.services());
        QSignalSpy done(&handler, &UrlSchemeHandler::urlHandled);
        const QString url = QStringLiteral("talvona://auth?token=tok-A&refresh=tok-R&state=st-auth");
        handler.handleUrl(url); // both arrive before either is handled
        handler.handleUrl(url);
        // urlHandled fires once for each URL, including the rejected one.
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 20000);
        QCOMPARE(fake.calls.filter(QStringLiteral("consume")),
            (QStringList { "consume-auth(st-auth)=yes", "consume-auth(st-auth)=no" }));
        // Only one sign-in stores tokens; the second is stopped at consume and logs a single
        // mismatch.
        QCOMPARE(fake.calls.filter(QStringLiteral("save")), QStringList { "save(tok-A,tok-R)" });
        QCOMPARE(g_messages, QStringList { kMismatchAuth });
    }

    // The handler is deleted while finalize is suspended: the finalize still finishes, but nothing
    // may open the settings page afterwards.
    void handlerGoneWhileFinalizingOpensNothing()
    {
        FakeServices fake;
        fake.issueAllStates();
        // Heap-allocated so it can be deleted partway through; fake stays alive because the
        // service lambdas point at it.
        auto *handler = new UrlSchemeHandler(fake.services());
        handler->handleUrl(QStringLiteral("talvona://asana-connected?state=st-asana&link=lnk-L"));
        // The first recorded call means consume ran and finalize is now sleeping.
        QTRY_COMPARE(fake.calls.size(), 1); // consumed; the finalize is under way
        delete handler;
        QTRY_COMPARE(fake.calls.size(), 2);
        // Gives any continuation left on the event loop time to run before the final check.
        QTest::qWait(50); // let anything that would still run do so
        QCOMPARE(
            fake.calls.join(QLatin1Char(' ')), QStringLiteral("consume-asana(st-asana)=yes finalize-asana(lnk-L)=yes"));
    }
};

TALVONA_TEST_MAIN(UrlSchemeHandlerTest)
#include "UrlSchemeHandlerTest.moc"
