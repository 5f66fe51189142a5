/*
 * Drives the shared AuthSession against a fake backend to pin down how the stored access/refresh
 * pair is rotated. A 401 on an authed request leads to one refresh exchange and one resend. A
 * second 401, or a definitive refusal by the refresh endpoint, signs the user out, while server
 * errors and lost connections keep the stored pair. Before each case, init() clears the fake's
 * routes and recorded requests and stores the pair access/refresh, so request counts and header
 * checks see only that case's traffic. The concurrency cases hold fake handlers on a shared mutex
 * or delay replies, so that overlapping callers meet one in-flight refresh and share its outcome.
 */
#include "SessionTestSupport.h"

#include <condition_variable>
#include <mutex>

using namespace sessiontest;
using namespace tasks;
using fake::Reply;

// Lets QTest data columns carry a Reply by value, as the refreshReply columns below do.
Q_DECLARE_METATYPE(fake::Reply)

namespace {

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kMe = QStringLiteral("/v1/thing");
const QString kRefresh = QStringLiteral("/v1/auth/refresh");
// The pair the refresh route returns on success; after a successful rotation the tests expect the
// store to hold access2/refresh2.
const QByteArray kNewPair = R"({"accessToken":"access2","refreshToken":"refresh2"})";

// A 200 reply with drop set; the cases that use it expect a TransportError, never a decoded pair.
Reply dropped()
{
    Reply r = Reply::json(200, QByteArray(4000, 'x'));
    r.drop = true;
    return r;
}

// Builds a three-part token whose middle part is base64url JSON with exp set to now plus seconds,
// printed with no decimals. For example, with the clock at 1000 and seconds = 100, exp is 1100.
// The outer parts are fixed, so rows differ only in the expiry.
QString jwtExpiringIn(double seconds)
{
    const double exp = double(QDateTime::currentSecsSinceEpoch()) + seconds;
    const QByteArray payload = "{\"exp\":" + QByteArray::number(exp, 'f', 0) + ",\"sub\":\"u1\"}";
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".c2ln");
}

// Shorthand for the expected AuthStore::Tokens value, compared directly with AuthStore::tokens().
AuthStore::Tokens pair(const char *access, const char *refresh)
{
    return { QString::fromLatin1(access), QString::fromLatin1(refresh) };
}

} // namespace

class SessionRotationTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;

    // A resource that wants the rotated token.
    void serveThingForNewTokenOnly()
    {
        // Only the rotated access token gets a 200 here, so a success proves the resend carried
        // the new pair; any other token gets a token_expired 401.
        m_fake.on(kGet, kMe, [](const fake::RecordedRequest &r) {
            return r.header(QStringLiteral("Authorization")) == QLatin1String("Bearer access2")
                ? Reply::json(200, R"({"ok":true})")
                : Reply::json(401, R"({"code":"token_expired","message":"expired"})");
        });
    }

private Q_SLOTS:
    void initTestCase() { setUp(m_fake); }

    // Runs before every test function and every data row, so routes from one row never leak into
    // the next; the saved pair is the one the refresh body and Authorization headers are checked
    // against.
    void init()
    {
        m_fake.resetRoutes();
        m_fake.clearRequests();
        AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
    }

    // The first GET with the old token gets a 401, one refresh follows, and the resend with
    // access2 succeeds; tokensChanged is only required to fire at least once.
    void a401IsCuredByOneRotationAndOneResend()
    {
        serveThingForNewTokenOnly();
        m_fake.on(kPost, kRefresh, Reply::json(200, kNewPair));
        QSignalSpy tokensChanged(&AuthStore::shared(), &AuthStore::tokensChanged);

        SESSION_RUN(reply, AuthSession::shared().rawAuthedRequest(kMe));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray(R"({"ok":true})"));
        QCOMPARE(AuthStore::shared().tokens(), pair("access2", "refresh2"));
        QVERIFY(tokensChanged.count() >= 1);

        const auto gets = m_fake.requests(kGet, kMe);
        QCOMPARE(gets.size(), 2);
        QCOMPARE(gets.at(0).header(QStringLiteral("Authorization")), QStringLiteral("Bearer access"));
        QCOMPARE(gets.at(1).header(QStringLiteral("Authorization")), QStringLiteral("Bearer access2"));
        // The resend must still carry the X-Hw header, just as a first attempt does.
        QCOMPARE(gets.at(1).header(QStringLiteral("X-Hw")), kHash);

        const auto refreshes = m_fake.requests(kPost, kRefresh);
        QCOMPARE(refreshes.size(), 1);
        const fake::RecordedRequest &r = refreshes.first();
        // The refresh body holds only the old refresh token, and the exchange sends neither the
        // bearer token nor X-Hw.
        QCOMPARE(r.body, QByteArray(R"({"refreshToken":"refresh"})"));
        QCOMPARE(r.header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
        QCOMPARE(r.header(QStringLiteral("User-Agent")), QStringLiteral("Talvona-macOS/0.1"));
        QVERIFY(!r.hasHeader(QStringLiteral("Authorization")));
        QVERIFY(!r.hasHeader(QStringLiteral("X-Hw")));
    }

    void aSecond401EndsTheSession()
    {
        // The GET route refuses even the rotated token. After one refresh and one resend the
        // session gives up, so the GET count stops at 2 instead of looping. It clears the store
        // and reports session_expired with status 401.
        m_fake.on(kGet, kMe, Reply::json(401, "{}"));
        m_fake.on(kPost, kRefresh, Reply::json(200, kNewPair));
        const auto error = as<BackendError>(failureOf(AuthSession::shared().rawAuthedRequest(kMe)));
        QVERIFY(error);
        QCOMPARE(error->status, 401);
        QCOMPARE(error->code, QStringLiteral("session_expired"));
        QCOMPARE(error->message, QStringLiteral("Сессия истекла"));
        QVERIFY(!AuthStore::shared().isLoggedIn());
        QVERIFY(!AuthStore::shared().tokens());
        QCOMPARE(m_fake.count(kGet, kMe), 2);
        QCOMPARE(m_fake.count(kPost, kRefresh), 1);
    }

    // Only a refusal by the refresh endpoint ends the session; losing the
    // network (or a server in trouble) must not throw the refresh token away.
    void failedRotationAfterA401_data()
    {
        QTest::addColumn<Reply>("refreshReply");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<QString>("failure");
        QTest::newRow("refused 401") << Reply::json(401, R"({"code":"invalid_refresh"})") << true
                                     << "BackendError 401 session_expired";
        QTest::newRow("refused 400") << Reply::json(400, "{}") << true << "BackendError 401 session_expired";
        QTest::newRow("201 is not 200") << Reply::json(201, kNewPair) << true << "BackendError 401 session_expired";
        QTest::newRow("200 without refreshToken")
            << Reply::json(200, R"({"accessToken":"a"})") << true << "BackendError 401 session_expired";
        QTest::newRow("200 not JSON") << Reply::json(200, "<html>") << true << "BackendError 401 session_expired";
        // Statuses of 500 or more and a dropped connection count as transient: the user stays
        // signed in and the error surfaces as a TransportError.
        QTest::newRow("server error") << Reply::json(500, "{}") << false << "TransportError Сервер временно недоступен";
        QTest::newRow("gateway down") << Reply::json(503, "") << false << "TransportError Сервер временно недоступен";
        QTest::newRow("connection dropped") << dropped() << false << "TransportError";
    }
    void failedRotationAfterA401()
    {
        QFETCH(Reply, refreshReply);
        QFETCH(bool, signedOut);
        QFETCH(QString, failure);
        m_fake.on(kGet, kMe, Reply::json(401, "{}"));
        m_fake.on(kPost, kRefresh, refreshReply);

        const std::exception_ptr error = failureOf(AuthSession::shared().rawAuthedRequest(kMe));
        // The check is a prefix match because describe() may append details; QVERIFY2 prints the
        // actual text when it fails.
        QVERIFY2(describe(error).startsWith(failure), qPrintable(describe(error)));
        QCOMPARE(AuthStore::shared().isLoggedIn(), !signedOut);
        if (!signedOut)
            QCOMPARE(AuthStore::shared().tokens(), pair("access", "refresh"));
        // Whether or not the session ended, a failed refresh is not followed by a resend, so
        // exactly one GET and one POST are recorded.
        QCOMPARE(m_fake.count(kGet, kMe), 1);
        QCOMPARE(m_fake.count(kPost, kRefresh), 1);
    }

    // Which answers of the refresh endpoint end the session after a 401. Only
    // a definitive refusal does; a transient answer keeps the pair, reaches
    // the caller as a transport failure, and the next request rotates again.
    void refreshStatusAfterA401_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure"); // the whole describe() text up to the Qt details
        const QString expired = QStringLiteral("BackendError 401 session_expired Сессия истекла");
        const QString unavailable = QStringLiteral("TransportError Сервер временно недоступен");
        QTest::newRow("400 bad request") << 400 << expired;
        QTest::newRow("401 unauthorized") << 401 << expired;
        QTest::newRow("403 forbidden") << 403 << expired;
        QTest::newRow("201 is not a new pair") << 201 << expired;
        QTest::newRow("204 no content") << 204 << expired;
        QTest::newRow("404 not found") << 404 << unavailable;
        QTest::newRow("405 method not allowed") << 405 << unavailable;
        // A 408 gets its own timeout message rather than the generic unavailable one.
        QTest::newRow("408 request timeout") << 408 << QStringLiteral("TransportError Сервер не ответил вовремя");
        QTest::newRow("409 conflict") << 409 << unavailable;
        QTest::newRow("429 too many requests") << 429 << unavailable;
        QTest::newRow("499 client closed") << 499 << unavailable;
        QTest::newRow("500 server error") << 500 << unavailable;
        QTest::newRow("502 bad gateway") << 502 << unavailable;
        QTest::newRow("504 gateway timeout") << 504 << unavailable;
    }
    void refreshStatusAfterA401()
    {
        QFETCH(int, status);
        QFETCH(QString, failure);
        // Derived from the expected text. For example, the 401 row expects BackendError, so
        // signsOut is true and the test stops after the store check.
        const bool signsOut = failure.startsWith(QLatin1String("BackendError"));
        serveThingForNewTokenOnly();
        m_fake.on(kPost, kRefresh,
            status == 204 ? Reply::empty(204) : Reply::json(status, status == 201 ? kNewPair : QByteArray("{}")));

        const std::exception_ptr error = failureOf(AuthSession::shared().rawAuthedRequest(kMe));
        const QString got = describe(error);
        // Accepts the expected text alone or followed by a space and an opening parenthesis, so
        // appended details pass but a longer message with the same start does not.
        QVERIFY2(got == failure || got.startsWith(failure + QLatin1String(" (")), qPrintable(got));
        QCOMPARE(AuthStore::shared().isLoggedIn(), !signsOut);
        if (signsOut)
            return;
        QCOMPARE(AuthStore::shared().tokens(), pair("access", "refresh"));

        // Retried later: the kept refresh token still works.
        m_fake.on(kPost, kRefresh, Reply::json(200, kNewPair));
        // The earlier failed refresh was recorded too, so a working second exchange brings the
        // POST count to 2.
        SESSION_RUN(reply, AuthSession::shared().rawAuthedRequest(kMe));
        QCOMPARE(reply.status, 200);
        QCOMPARE(m_fake.count(kPost, kRefresh), 2);
        QCOMPARE(AuthStore::shared().tokens(), pair("access2", "refresh2"));
    }

    // The public rotation reports its own failure to the caller rather than signing out. Refusals
    // come back as BackendError refresh_failed with the actual status, bad bodies as
    // DecodingError, and a dropped connection as TransportError.
    void publicRotationHandsOnItsFailureAndKeepsTheStore_data()
    {
        QTest::addColumn<Reply>("refreshReply");
        QTest::addColumn<QString>("failure");
        QTest::newRow("201 with a valid body")
            << Reply::json(201, kNewPair) << "BackendError 201 refresh_failed Не удалось обновить сессию";
        QTest::newRow("204") << Reply::empty(204) << "BackendError 204 refresh_failed";
        QTest::newRow("refused") << Reply::json(401, R"({"code":"x","message":"y"})")
                                 << "BackendError 401 refresh_failed";
        QTest::newRow("200 without refreshToken") << Reply::json(200, R"({"accessToken":"a"})") << "DecodingError";
        QTest::newRow("200 with a number token")
            << Reply::json(200, R"({"accessToken":"a","refreshToken":7})") << "DecodingError";
        QTest::newRow("connection dropped") << dropped() << "TransportError";
    }
    void publicRotationHandsOnItsFailureAndKeepsTheStore()
    {
        QFETCH(Reply, refreshReply);
        QFETCH(QString, failure);
        m_fake.on(kPost, kRefresh, refreshReply);
        const std::exception_ptr error = failureOf(AuthSession::shared().rotateAccessTokenPublic());
        QVERIFY2(describe(error).startsWith(failure), qPrintable(describe(error)));
        QVERIFY(AuthStore::shared().isLoggedIn());
        // In every row the stored pair stays exactly as init() saved it.
        QCOMPARE(AuthStore::shared().tokens(), pair("access", "refresh"));
    }

    void concurrent401sShareOneRefresh()
    {
        // The three first attempts are held until all three arrived, so that
        // their 401s meet one rotation; the refresh answers slowly.
        auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
        auto arrived = std::make_shared<int>(0);
        m_fake.on(kGet, kMe, [gate, arrived](const fake::RecordedRequest &r) {
            if (r.header(QStringLiteral("Authorization")) == QLatin1String("Bearer access2"))
                return Reply::json(200, R"({"ok":true})");
            std::unique_lock lock(gate->first);
            ++*arrived;
            gate->second.notify_all();
            // Each first attempt waits until three have arrived, so their 401s land together. The
            // 20-second bound keeps a missing request from hanging the test.
            gate->second.wait_for(lock, std::chrono::seconds(20), [&] { return *arrived >= 3; });
            return Reply::json(401, "{}");
        });
        // The 1500 ms delay keeps the single exchange in flight while all three 401s arrive, so
        // they must join it instead of starting their own.
        m_fake.on(kPost, kRefresh, delayed(Reply::json(200, kNewPair), 1500));

        auto &s = AuthSession::shared();
        auto a = start(s.rawAuthedRequest(kMe));
        auto b = start(s.rawAuthedRequest(kMe));
        auto c = start(s.rawAuthedRequest(kMe));
        QVERIFY(waitAll(90000, a, b, c));
        for (const auto &o : { a, b, c }) {
            QVERIFY2(!o->error, qPrintable(describe(o->error)));
            QCOMPARE(o->value->status, 200);
        }
        QCOMPARE(m_fake.count(kPost, kRefresh), 1);
        int resent = 0;
        // Each comparison adds 1 when true, so the sum counts the resends that carried the rotated
        // token.
        for (const auto &r : m_fake.requests(kGet, kMe))
            resent += r.header(QStringLiteral("Authorization")) == QLatin1String("Bearer access2");
        QCOMPARE(resent, 3);
    }

    void waitersShareOneFailureAndTheNextCallTriesAgain()
    {
        // The 800 ms delay lets b and c start while a's exchange is still running, so all three
        // get the outcome of that one POST.
        m_fake.on(kPost, kRefresh, delayed(Reply::json(500, "{}"), 800));
        auto &s = AuthSession::shared();
        auto a = start(s.rotateAccessTokenPublic());
        auto b = start(s.rotateAccessTokenPublic());
        auto c = start(s.rotateAccessTokenPublic());
        QVERIFY(waitAll(90000, a, b, c));
        for (const auto &o : { a, b, c }) {
            const auto error = as<BackendError>(o->error);
            QVERIFY(error);
            QCOMPARE(error->status, 500);
            QCOMPARE(error->code, QStringLiteral("refresh_failed"));
        }
        QCOMPARE(m_fake.count(kPost, kRefresh), 1);

        m_fake.on(kPost, kRefresh, Reply::json(200, kNewPair));
        // A shared failure is not remembered: the next call sends a fresh POST and succeeds.
        QVERIFY(!failureOf(s.rotateAccessTokenPublic()));
        QCOMPARE(m_fake.count(kPost, kRefresh), 2);
        QCOMPARE(AuthStore::shared().tokens(), pair("access2", "refresh2"));
    }

    void rotationWhileSignedOutSendsNothing()
    {
        AuthStore::shared().clear();
        const auto error = as<BackendError>(failureOf(AuthSession::shared().rotateAccessTokenPublic()));
        QVERIFY(error);
        QCOMPARE(error->status, 401);
        QCOMPARE(error->code, QStringLiteral("not_logged_in"));
        // With no arguments, requests() covers every route, so this proves nothing at all was
        // sent.
        QCOMPARE(m_fake.requests().size(), 0);
    }

    // A sign-out (or another sign-in) while the exchange runs must not be
    // undone by storing the exchange's pair.
    void signOutDuringRotationWins()
    {
        m_fake.on(kPost, kRefresh, delayed(Reply::json(200, kNewPair), 800));
        auto rotation = start(AuthSession::shared().rotateAccessTokenPublic());
        // Waiting for the POST to be recorded ensures the sign-out happens while the exchange is
        // in flight, not before it starts.
        QVERIFY(m_fake.waitForCount(kPost, kRefresh, 1, 30000));
        AuthStore::shared().clear();
        QVERIFY(waitAll(90000, rotation));
        const auto error = as<BackendError>(rotation->error);
        QVERIFY(error);
        // The exchange's pair is discarded, and the caller sees not_logged_in rather than success.
        QCOMPARE(error->code, QStringLiteral("not_logged_in"));
        QVERIFY(!AuthStore::shared().isLoggedIn());
    }

    void newSignInDuringRotationWins()
    {
        m_fake.on(kPost, kRefresh, delayed(Reply::json(200, kNewPair), 800));
        auto rotation = start(AuthSession::shared().rotateAccessTokenPublic());
        QVERIFY(m_fake.waitForCount(kPost, kRefresh, 1, 30000));
        AuthStore::shared().save(QStringLiteral("other"), QStringLiteral("other-refresh"));
        QVERIFY(waitAll(90000, rotation));
        // The rotation reports success, but the pair stored during the exchange is the one kept.
        QVERIFY(!rotation->error);
        QCOMPARE(AuthStore::shared().tokens(), pair("other", "other-refresh"));
    }

    void ensureFreshToken_data()
    {
        QTest::addColumn<QString>("accessToken");
        QTest::addColumn<int>("refreshes");
        // Tokens 100 seconds from expiry, and tokens already expired, are rotated; one valid for
        // an hour is left alone. Tokens without three parts, or whose payload does not decode,
        // cause no refresh at all.
        QTest::newRow("expires in 100 s") << jwtExpiringIn(100) << 1;
        QTest::newRow("expired") << jwtExpiringIn(-3600) << 1;
        QTest::newRow("expires in an hour") << jwtExpiringIn(3600) << 0;
        QTest::newRow("two pieces") << QStringLiteral("abc.def") << 0;
        QTest::newRow("not a token") << QStringLiteral("access") << 0;
        QTest::newRow("payload not base64url") << QStringLiteral("a.%%%.c") << 0;
    }
    void ensureFreshToken()
    {
        QFETCH(QString, accessToken);
        QFETCH(int, refreshes);
        m_fake.on(kPost, kRefresh, Reply::json(200, kNewPair));
        AuthStore::shared().save(accessToken, QStringLiteral("refresh"));
        SESSION_RUN(done, AuthSession::shared().ensureFreshToken());
        QCOMPARE(m_fake.count(kPost, kRefresh), refreshes);
        // With a refresh the access token becomes access2; otherwise it stays exactly what the row
        // saved.
        QCOMPARE(AuthStore::shared().tokens()->accessToken, refreshes ? QStringLiteral("access2") : accessToken);
    }

    void ensureFreshTokenSwallowsFailuresAndSkipsWhenSignedOut()
    {
        m_fake.on(kPost, kRefresh, Reply::json(500, "{}"));
        const QString expiring = jwtExpiringIn(10);
        AuthStore::shared().save(expiring, QStringLiteral("refresh"));
        // A 500 from the refresh endpoint does not fail ensureFreshToken, and the expiring pair is
        // kept unchanged.
        SESSION_RUN(failedQuietly, AuthSession::shared().ensureFreshToken());
        QCOMPARE(m_fake.count(kPost, kRefresh), 1);
        QCOMPARE(AuthStore::shared().tokens(), (AuthStore::Tokens { expiring, QStringLiteral("refresh") }));

        AuthStore::shared().clear();
        SESSION_RUN(skipped, AuthSession::shared().ensureFreshToken());
        // Once signed out, no further POST is sent, so the count stays at 1.
        QCOMPARE(m_fake.count(kPost, kRefresh), 1);
    }
};

TALVONA_TEST_MAIN(SessionRotationTest)
#include "SessionRotationTest.moc"
