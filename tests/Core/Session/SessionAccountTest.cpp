/*
 * Tests the account session's user loading, preference changes and logout against a fake HTTP
 * backend, with a fake reachability source driving the network monitor. Preference PATCHes go to a
 * PreferencesServer that applies each patch to its own record and answers with the whole record.
 * That lets tests compare what the session shows with what the backend holds. Each test starts
 * from a signed-out, reset session with fresh tokens, no recorded requests and a new server, and
 * the default retry scheduler is restored after each test. The tests cover optimistic display,
 * merging a burst of changes into one send, sends that never overlap, resending the fields of
 * failed sends with backoff, dropping refused changes, and ignoring replies that arrive after
 * logout.
 */
#include "SessionTestSupport.h"

#include "Core/Net/NetworkMonitor.h"
#include "FakeReachabilitySource.h"

#include <atomic>
#include <mutex>

using namespace sessiontest;
using namespace tasks;
using fake::Reply;

// Lets Reply be used as a QTest data column.
Q_DECLARE_METATYPE(fake::Reply)

namespace {

const QString kGet = QStringLiteral("GET");
const QString kPatch = QStringLiteral("PATCH");
const QString kPost = QStringLiteral("POST");
const QString kMe = QStringLiteral("/v1/auth/me");
const QString kPrefs = QStringLiteral("/v1/me/preferences");
const QString kLogout = QStringLiteral("/v1/auth/logout");

// The /me reply most tests load: user u1 with preferences en, cleanup on, dev mode off and storage
// "local".
const QByteArray kMeBody = R"({"user":{"id":"u1","email":"a@b.ru","emailVerifiedAt":"2024-03-05T10:20:30Z",
"isAdmin":false,"createdAt":"2024-01-01T00:00:00.000Z"},"preferences":{"transcribeLanguage":"en",
"cleanupEnabled":true,"devModeEnabled":false,"meetingStorageMode":"local"},"plan":"free"})";

// Builds an expected preferences record; storage stays an empty optional when omitted, matching
// the server's initial record.
BackendPreferences prefs(const char *language, bool cleanup, bool devMode, std::optional<QString> storage = {})
{
    return { QString::fromLatin1(language), cleanup, devMode, std::move(storage) };
}

// The backend's side of the preferences: applies each PATCH and answers with
// the whole record. Notes whether two PATCHes were ever handled at once.
struct PreferencesServer
{
    std::mutex mutex;
    // Tests expect the session's defaults before any refreshMe to match this starting record.
    BackendPreferences state = prefs("ru", true, false);
    int busy = 0;
    bool overlapped = false;
    // Atomic because handlers read it apart from the test's writes.
    std::atomic<int> firstDelayMs { 0 };

    BackendPreferences current()
    {
        std::lock_guard lock(mutex);
        return state;
    }

    Reply handle(const fake::RecordedRequest &r)
    {
        {
            std::lock_guard lock(mutex);
            // A handler entering while another is between entry and exit marks the server as
            // having overlapped.
            overlapped = overlapped || busy > 0;
            ++busy;
        }
        // exchange(0) makes only the first request after a test sets the delay sleep.
        const int delay = firstDelayMs.exchange(0);
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // The lock is retaken after sleeping, so a concurrent handler can enter during the delay
        // and be caught as an overlap.
        std::lock_guard lock(mutex);
        --busy;
        try {
            state = PreferencesPatch::fromJson(BackendJson::parseObject(r.body)).applied(state);
        } catch (const DecodingError &) {
            // A body that fails to decode leaves the record unchanged and gets a 400.
            return Reply::json(400, R"({"code":"bad_patch"})");
        }
        return Reply::json(200, QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact));
    }
};

Reply dropped()
{
    // A 200 with a 4000-byte body and drop set; rows use it as a connection dropped mid-reply.
    Reply r = Reply::json(200, QByteArray(4000, 'x'));
    r.drop = true;
    return r;
}

// Stands in for the timer of the preference resends: notes each wait asked
// for and fires the last one when the test says so.
struct DrivenTimer
{
    QList<int> delays;
    std::function<void()> pending;

    AuthSession::RetryScheduler scheduler()
    {
        // Records every delay asked for but keeps only the latest callback; nothing fires until
        // the test calls fire().
        return [this](int delayMs, std::function<void()> fire) {
            delays << delayMs;
            pending = std::move(fire);
        };
    }
    // exchange empties pending before the call, so a callback that schedules a new wait keeps that
    // new callback. Firing with nothing pending calls an empty std::function, which throws.
    void fire() { std::exchange(pending, {})(); }
};

} // namespace

class SessionAccountTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    // Shared so that the route lambdas keep the server alive as long as they do.
    std::shared_ptr<PreferencesServer> m_server;
    FakeReachabilitySource *m_reachability = nullptr;

    // The bodies of all PATCHes to the preferences path, in the order they were sent.
    QList<QJsonObject> patchBodies() const
    {
        QList<QJsonObject> out;
        for (const auto &r : m_fake.requests(kPatch, kPrefs))
            out << jsonOf(r.body);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        auto reachability = std::make_unique<FakeReachabilitySource>();
        m_reachability = reachability.get();
        ReachabilitySource::install(std::move(reachability));
        // Started so that reachability pushes reach the monitor, which the resend-on-return test
        // relies on.
        NetworkMonitor::shared().start();
        setUp(m_fake);
    }

    // An empty scheduler restores the session's default timer after a test that replaced it.
    void cleanup() { AuthSession::shared().setRetrySchedulerForTesting({}); }

    void init()
    {
        m_fake.resetRoutes();
        // A clean account state: a signed-out logout sends nothing and drops
        // any pending change.
        AuthStore::shared().clear();
        // Done before the tokens are saved, so this logout sends no request.
        SESSION_RUN(reset, AuthSession::shared().logout());
        AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
        // Cleared so that each test's request counts start at zero.
        m_fake.clearRequests();

        m_server = std::make_shared<PreferencesServer>();
        m_fake.on(kGet, kMe, Reply::json(200, kMeBody));
        // Every PATCH goes to this test's fresh server.
        m_fake.on(kPatch, kPrefs, [server = m_server](const fake::RecordedRequest &r) { return server->handle(r); });
        m_fake.on(kPost, kLogout, Reply::empty(204));
    }

    void refreshMeWhileSignedOutSendsNothing()
    {
        AuthStore::shared().clear();
        QSignalSpy loading(&AuthSession::shared(), &AuthSession::isLoadingChanged);
        SESSION_RUN(done, AuthSession::shared().refreshMe());
        QCOMPARE(m_fake.requests().size(), 0);
        // A signed-out refresh sends no request and never toggles loading.
        QCOMPARE(loading.count(), 0);
        QVERIFY(!AuthSession::shared().isLoading());
        QVERIFY(!AuthSession::shared().user());
    }

    void refreshMeLoadsTheAccount()
    {
        auto &s = AuthSession::shared();
        QList<bool> loadingSeen;
        const auto c = connect(&s, &AuthSession::isLoadingChanged, this, [&] { loadingSeen << s.isLoading(); });
        SESSION_RUN(done, s.refreshMe());
        disconnect(c);
        // Loading is announced twice: true when the request starts and false when it ends.
        QCOMPARE(loadingSeen, (QList<bool> { true, false }));

        QVERIFY(s.user());
        QCOMPARE(s.user()->id, QStringLiteral("u1"));
        QCOMPARE(s.user()->email, QStringLiteral("a@b.ru"));
        QCOMPARE(s.user()->emailVerifiedAt, QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC));
        // A timestamp with fractional seconds and Z parses as UTC.
        QCOMPARE(s.user()->createdAt, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
        QCOMPARE(s.preferences(), prefs("en", true, false, QStringLiteral("local")));

        const auto gets = m_fake.requests(kGet, kMe);
        QCOMPARE(gets.size(), 1);
        // The GET has no body, so it carries no Content-Type.
        QVERIFY(!gets.first().hasHeader(QStringLiteral("Content-Type")));
    }

    void failedRefreshKeepsWhatWasShown_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::newRow("no preferences") << Reply::json(
            200, R"({"user":{"id":"u2","email":"e","isAdmin":true,"createdAt":"2024-01-01T00:00:00Z"}})");
        QTest::newRow("bad createdAt") << Reply::json(
            200, QByteArray(kMeBody).replace("2024-01-01T00:00:00.000Z", "2024-01-01"));
        QTest::newRow("server error") << Reply::json(500, R"({"code":"x","message":"y"})");
        QTest::newRow("connection dropped") << dropped();
    }
    void failedRefreshKeepsWhatWasShown()
    {
        QFETCH(Reply, reply);
        auto &s = AuthSession::shared();
        SESSION_RUN(first, s.refreshMe());
        const auto user = s.user();
        const auto shown = s.preferences();
        QVERIFY(user && shown);

        m_fake.on(kGet, kMe, reply);
        SESSION_RUN(second, s.refreshMe());
        QCOMPARE(m_fake.count(kGet, kMe), 2);
        QCOMPARE(s.user(), user);
        // A failed refresh keeps the previously shown user and preferences.
        QCOMPARE(s.preferences(), shown);
        QVERIFY(!s.isLoading());
    }

    void aChangeShowsAtOnceWithDefaultsAndIsSentLater()
    {
        auto &s = AuthSession::shared();
        QVERIFY(!s.preferences());
        PreferencesPatch patch;
        patch.cleanupEnabled = false;
        s.patchPreferences(patch);
        // The change is shown at once, applied over the defaults, before anything is sent.
        QCOMPARE(s.preferences(), prefs("ru", false, false));
        QCOMPARE(m_fake.count(kPatch, kPrefs), 0);

        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 1, 30000));
        const auto sent = m_fake.requests(kPatch, kPrefs).first();
        // The body holds only the changed field.
        QCOMPARE(jsonOf(sent.body), QJsonObject({ { QStringLiteral("cleanupEnabled"), false } }));
        QCOMPARE(sent.header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
        QCOMPARE(sent.header(QStringLiteral("Authorization")), QStringLiteral("Bearer access"));
    }

    void aBurstOfChangesGoesOutAsOneRequest()
    {
        auto &s = AuthSession::shared();
        QSignalSpy published(&s, &AuthSession::preferencesChanged);
        PreferencesPatch en, noCleanup, de;
        en.transcribeLanguage = QStringLiteral("en");
        noCleanup.cleanupEnabled = false;
        de.transcribeLanguage = QStringLiteral("de");
        s.patchPreferences(en);
        s.patchPreferences(noCleanup);
        s.patchPreferences(de);
        QCOMPARE(published.count(), 3);
        // Each change republishes at once, and later values win: en is replaced by de, and cleanup
        // stays off.
        QCOMPARE(s.preferences(), prefs("de", false, false));

        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 1, 30000));
        QTest::qWait(1200); // long enough for a stray second send to show
        // The whole burst arrives as a single PATCH carrying the merged fields.
        QCOMPARE(patchBodies(),
            (QList<QJsonObject> { { { QStringLiteral("transcribeLanguage"), QStringLiteral("de") },
                { QStringLiteral("cleanupEnabled"), false } } }));
    }

    void theBackendsAnswerReplacesTheShownValue()
    {
        auto &s = AuthSession::shared();
        m_fake.on(kPatch, kPrefs,
            Reply::json(200, R"({"transcribeLanguage":"en-US","cleanupEnabled":true,"devModeEnabled":true})"));
        PreferencesPatch en;
        en.transcribeLanguage = QStringLiteral("en");
        s.patchPreferences(en);
        QCOMPARE(s.preferences(), prefs("en", true, false));
        // The backend's whole answer replaces the shown record, including devModeEnabled, which no
        // change touched.
        QTRY_COMPARE_WITH_TIMEOUT(s.preferences(), prefs("en-US", true, true), 30000);
    }

    // A change made while an earlier PATCH is under way must reach the
    // backend without losing the earlier one, and PATCHes never overlap.
    void aChangeDuringASendIsNotLost()
    {
        auto &s = AuthSession::shared();
        // Slows the first PATCH by one second, so the second change is made while the first is
        // under way.
        m_server->firstDelayMs = 1000;
        PreferencesPatch en, noCleanup;
        en.transcribeLanguage = QStringLiteral("en");
        noCleanup.cleanupEnabled = false;
        s.patchPreferences(en);
        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 1, 30000));
        s.patchPreferences(noCleanup);

        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 2, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(s.preferences(), prefs("en", false, false), 30000);
        const QList<QJsonObject> bodies = patchBodies();
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies.at(0), QJsonObject({ { QStringLiteral("transcribeLanguage"), QStringLiteral("en") } }));
        // The second PATCH carries only the new field; the first field is not sent again.
        QCOMPARE(bodies.at(1), QJsonObject({ { QStringLiteral("cleanupEnabled"), false } }));
        std::lock_guard lock(m_server->mutex);
        QCOMPARE(m_server->state, prefs("en", false, false));
        // No overlap proves the second PATCH waited for the first reply.
        QVERIFY(!m_server->overlapped);
    }

    // Fields of a PATCH that never got through go out with the next one; a
    // PATCH the backend refused is not repeated.
    void fieldsOfAFailedSend_data()
    {
        QTest::addColumn<Reply>("failure");
        QTest::addColumn<bool>("resent");
        QTest::newRow("server error") << delayed(Reply::json(500, "{}"), 300) << true;
        QTest::newRow("connection dropped") << dropped() << true;
        QTest::newRow("too many requests") << delayed(Reply::json(429, "{}"), 300) << true;
        QTest::newRow("request timeout") << delayed(Reply::json(408, "{}"), 300) << true;
        // A 422 refusal is not resent, while 5xx, 429, 408 and a dropped connection are.
        QTest::newRow("refused") << delayed(Reply::json(422, R"({"code":"bad_language"})"), 300) << false;
    }
    void fieldsOfAFailedSend()
    {
        QFETCH(Reply, failure);
        QFETCH(bool, resent);
        auto &s = AuthSession::shared();
        // once() fails only the first PATCH; later ones reach the server.
        m_fake.once(kPatch, kPrefs, failure);
        PreferencesPatch xx, noCleanup;
        xx.transcribeLanguage = QStringLiteral("xx");
        noCleanup.cleanupEnabled = false;
        s.patchPreferences(xx);
        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 1, 30000));
        // The optimistic value stays shown after the failed send.
        QCOMPARE(s.preferences(), prefs("xx", true, false)); // a failure does not roll back what is shown
        s.patchPreferences(noCleanup);
        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 2, 30000));

        QJsonObject expected { { QStringLiteral("cleanupEnabled"), false } };
        if (resent)
            expected.insert(QStringLiteral("transcribeLanguage"), QStringLiteral("xx"));
        // The second body carries the new field plus the failed field when that failure is one to
        // resend.
        QCOMPARE(patchBodies().at(1), expected);
    }

    // A change the network lost goes out again on its own, without another
    // change to carry it, and what is shown is then what the backend holds.
    void aChangeLostOnTheNetworkIsResent()
    {
        auto &s = AuthSession::shared();
        m_fake.once(kPatch, kPrefs, dropped());
        PreferencesPatch en;
        en.transcribeLanguage = QStringLiteral("en");
        s.patchPreferences(en);
        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 1, 30000));
        // A second send arrives within 10 s with no new change, because the session resends on its
        // own.
        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 2, 10000));
        QCOMPARE(patchBodies().at(1), QJsonObject({ { QStringLiteral("transcribeLanguage"), QStringLiteral("en") } }));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->current(), prefs("en", true, false), 10000);
        QCOMPARE(s.preferences(), prefs("en", true, false));
    }

    // Resends wait 2 s, then twice as long each time up to a minute, six
    // times; after that only the network's return sends the change again.
    void resendsBackOffAndResumeWhenTheNetworkReturns()
    {
        auto &s = AuthSession::shared();
        DrivenTimer timer;
        // The driven timer makes each wait instant and records its length.
        s.setRetrySchedulerForTesting(timer.scheduler());
        // Every PATCH fails with 503 until the route is restored.
        m_fake.on(kPatch, kPrefs, Reply::json(503, "{}"));
        PreferencesPatch en;
        en.transcribeLanguage = QStringLiteral("en");
        s.patchPreferences(en);

        const QList<int> schedule { 2000, 4000, 8000, 16000, 32000, 60000 };
        for (int i = 0; i < schedule.size(); ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(timer.delays.size(), i + 1, 30000);
            QCOMPARE(m_fake.count(kPatch, kPrefs), i + 1);
            // Each failure schedules one wait, and firing it triggers the next send.
            timer.fire();
            QVERIFY(m_fake.waitForCount(kPatch, kPrefs, i + 2, 30000));
        }
        QTest::qWait(300); // time for a stray further resend to be scheduled
        QCOMPARE(timer.delays, schedule);
        // One first send plus six resends makes seven; no seventh wait is scheduled.
        QCOMPARE(m_fake.count(kPatch, kPrefs), 7);
        QCOMPARE(s.preferences(), prefs("en", true, false)); // still wanted, still shown

        m_fake.on(kPatch, kPrefs, [server = m_server](const fake::RecordedRequest &r) { return server->handle(r); });
        m_reachability->push(false);
        // An outage followed by a return sends the still-pending change again.
        m_reachability->push(true);
        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 8, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->current(), prefs("en", true, false), 10000);
        QCOMPARE(patchBodies().last(), QJsonObject({ { QStringLiteral("transcribeLanguage"), QStringLiteral("en") } }));
    }

    void patchRetryDelay_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("delayMs"); // -1: no further timed resend
        // With no failures yet there is no timed resend.
        QTest::newRow("none yet") << 0 << -1;
        QTest::newRow("first") << 1 << 2000;
        QTest::newRow("second") << 2 << 4000;
        QTest::newRow("fifth") << 5 << 32000;
        // Doubling from 2000 gives 64000 after six failures, which is capped to 60000.
        QTest::newRow("sixth, capped") << 6 << 60000;
        // After six failures no further timed resend is scheduled.
        QTest::newRow("seventh, used up") << 7 << -1;
        QTest::newRow("far beyond") << 1000 << -1;
    }
    void patchRetryDelay()
    {
        QFETCH(int, failures);
        QFETCH(int, delayMs);
        // An empty optional maps to -1, the column's marker for no resend.
        QCOMPARE(AuthSession::patchRetryDelayMs(failures).value_or(-1), delayMs);
    }

    // A change the backend refuses is dropped, and the settings show what
    // the backend holds instead of the refused value.
    void aRefusedChangeGivesWayToTheBackendsValue()
    {
        auto &s = AuthSession::shared();
        SESSION_RUN(loaded, s.refreshMe());
        QCOMPARE(s.preferences(), prefs("en", true, false, QStringLiteral("local")));
        // Only this first PATCH is refused; the server would accept later ones.
        m_fake.once(kPatch, kPrefs, Reply::json(422, R"({"code":"bad_language","message":"Нет такого языка"})"));
        PreferencesPatch xx;
        xx.transcribeLanguage = QStringLiteral("xx");
        s.patchPreferences(xx);
        QCOMPARE(s.preferences(), prefs("xx", true, false, QStringLiteral("local")));
        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 1, 30000));
        // After the refusal the shown record returns to the value loaded from /me.
        QTRY_COMPARE_WITH_TIMEOUT(s.preferences(), prefs("en", true, false, QStringLiteral("local")), 10000);
        QTest::qWait(2500); // past the first resend time: a refusal is not repeated
        // Still one PATCH: the refused change was dropped, not resent.
        QCOMPARE(m_fake.count(kPatch, kPrefs), 1);
        QCOMPARE(s.preferences(), prefs("en", true, false, QStringLiteral("local")));
    }

    void anEmptyChangeRepublishesAndSendsAnEmptyObject()
    {
        auto &s = AuthSession::shared();
        QSignalSpy published(&s, &AuthSession::preferencesChanged);
        s.patchPreferences(PreferencesPatch {});
        // An empty change still republishes once and leaves the values unchanged.
        QCOMPARE(published.count(), 1);
        QCOMPARE(s.preferences(), prefs("ru", true, false));
        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 1, 30000));
        // It is sent as an empty JSON object.
        QCOMPARE(m_fake.requests(kPatch, kPrefs).first().body, QByteArray("{}"));
    }

    void logoutDropsAWaitingChange()
    {
        auto &s = AuthSession::shared();
        SESSION_RUN(loaded, s.refreshMe());
        PreferencesPatch noCleanup;
        noCleanup.cleanupEnabled = false;
        s.patchPreferences(noCleanup);
        // Logout comes right after the change, before it is sent.
        SESSION_RUN(done, s.logout());

        const auto posts = m_fake.requests(kPost, kLogout);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().header(QStringLiteral("Authorization")), QStringLiteral("Bearer access"));
        // The logout POST carries the access token but no body, so it has no Content-Type.
        QVERIFY(!posts.first().hasHeader(QStringLiteral("Content-Type")));
        QVERIFY(!AuthStore::shared().isLoggedIn());
        QVERIFY(!s.user());
        QVERIFY(!s.preferences());
        // The wait runs past the send delay to show the dropped change never goes out.
        QTest::qWait(1200);
        QCOMPARE(m_fake.count(kPatch, kPrefs), 0);
    }

    void logoutWhileSignedOutSendsNothing()
    {
        auto &s = AuthSession::shared();
        PreferencesPatch noCleanup;
        noCleanup.cleanupEnabled = false;
        s.patchPreferences(noCleanup);
        AuthStore::shared().clear();
        // A logout while signed out sends no POST, but it still drops the pending change.
        SESSION_RUN(done, s.logout());
        QVERIFY(!s.preferences());
        QTest::qWait(1200);
        QCOMPARE(m_fake.requests().size(), 0);
    }

    void logoutSignsOutEvenWhenTheBackendFails()
    {
        m_fake.on(kPost, kLogout, Reply::json(500, "{}"));
        auto &s = AuthSession::shared();
        SESSION_RUN(loaded, s.refreshMe());
        // The backend's 500 on logout does not stop the local sign-out.
        SESSION_RUN(done, s.logout());
        QCOMPARE(m_fake.count(kPost, kLogout), 1);
        QVERIFY(!AuthStore::shared().isLoggedIn());
        QVERIFY(!s.user());
    }

    // The reply to a PATCH sent before the sign-out must not bring the old
    // account's preferences back.
    void aReplyArrivingAfterLogoutIsDropped()
    {
        auto &s = AuthSession::shared();
        // An 800 ms delay makes the PATCH reply arrive after the logout.
        m_server->firstDelayMs = 800;
        PreferencesPatch en;
        en.transcribeLanguage = QStringLiteral("en");
        s.patchPreferences(en);
        QVERIFY(m_fake.waitForCount(kPatch, kPrefs, 1, 30000));
        SESSION_RUN(done, s.logout());
        QTest::qWait(1500);
        // The late reply did not restore any preferences.
        QVERIFY(!s.preferences());
    }
};

TALVONA_TEST_MAIN(SessionAccountTest)
#include "SessionAccountTest.moc"
