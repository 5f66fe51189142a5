/*
 * Tests `AuthSession`'s authenticated requests against a fake backend. It covers the headers every
 * request carries, building a request without sending it, failures that stop a request before
 * sending, how error replies map to `BackendError`, typed and untyped success bodies, and dropped
 * connections. `initTestCase` connects the fake once. Before each test, `init` clears routes and
 * recorded requests, stores an access and refresh token pair, and routes token refresh to return
 * new tokens. Failures are extracted with `failureOf` and narrowed with `as<T>`, which yields null
 * when the failure has another type.
 */
#include "Core/Net/EmptyResponse.h"
#include "SessionTestSupport.h"

#include <QJsonArray>

using namespace sessiontest;
using namespace tasks;
using fake::Reply;

// Registers `std::optional<QString>` so it can serve as a test column type.
Q_DECLARE_METATYPE(std::optional<QString>)

class SessionRequestsTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;

private Q_SLOTS:
    void initTestCase() { setUp(m_fake); }

    // Resets the fake and the stored tokens, so each test starts signed in with the token "access"
    // and no recorded traffic.
    void init()
    {
        m_fake.resetRoutes();
        m_fake.clearRequests();
        AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
        // The refresh route is always answered with new tokens. Tests count calls to it to show
        // that a given error did not trigger a refresh.
        m_fake.on(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh"),
            Reply::json(200, R"({"accessToken":"access2","refreshToken":"refresh2"})"));
    }

    // A Content-Type header is sent only when one is passed; it is never inferred from the body.
    // An empty body column means no body is passed at all.
    void everyRequestCarriesTheSessionHeaders_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("body"); // empty: none
        QTest::addColumn<std::optional<QString>>("contentType");
        QTest::newRow("GET") << "GET" << QByteArray() << std::optional<QString>();
        QTest::newRow("POST with a body but no type") << "POST" << QByteArray("a=1") << std::optional<QString>();
        QTest::newRow("PATCH with a type")
            << "PATCH" << QByteArray("{\"x\":1}") << std::optional<QString>("application/json");
        QTest::newRow("DELETE") << "DELETE" << QByteArray() << std::optional<QString>();
        QTest::newRow("PUT with an odd type") << "PUT" << QByteArray("raw") << std::optional<QString>("audio/mp4");
    }
    void everyRequestCarriesTheSessionHeaders()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, contentType);
        m_fake.on(method, QStringLiteral("/v1/echo"), Reply::json(200, "{}"));

        // The query "x=1" in the path reaches the fake, which records it apart from the path.
        SESSION_RUN(reply,
            AuthSession::shared().rawAuthedRequest(QStringLiteral("/v1/echo?x=1"), method,
                body.isEmpty() ? std::nullopt : std::optional(body), contentType));
        QCOMPARE(reply.status, 200);

        const auto seen = m_fake.requests(method, QStringLiteral("/v1/echo"));
        QCOMPARE(seen.size(), 1);
        const fake::RecordedRequest &r = seen.first();
        QCOMPARE(r.query, QStringLiteral("x=1"));
        // The bearer token is the stored access token; nothing here caused a refresh.
        QCOMPARE(r.header(QStringLiteral("Authorization")), QStringLiteral("Bearer access"));
        QCOMPARE(r.header(QStringLiteral("X-Hw")), kHash);
        QCOMPARE(r.header(QStringLiteral("User-Agent")), QStringLiteral("Talvona-macOS/0.1"));
        // The header's presence must match exactly whether a type was passed, so "POST with a body
        // but no type" must arrive without Content-Type.
        QCOMPARE(r.hasHeader(QStringLiteral("Content-Type")), contentType.has_value());
        if (contentType)
            QCOMPARE(r.header(QStringLiteral("Content-Type")), *contentType);
        QCOMPARE(r.body, body);
    }

    // `buildAuthedRequest` prepares the request with the base URL, auth headers and a 60000 ms
    // transfer timeout but does not send it.
    void builtRequestIsReadyToSend()
    {
        const AuthedRequest built = AuthSession::shared().buildAuthedRequest(QStringLiteral("/v1/dictate?lang=ru"),
            QStringLiteral("POST"), QStringLiteral("multipart/form-data; boundary=b"));
        QCOMPARE(built.method, QByteArray("POST"));
        QCOMPARE(built.request.url().toString(), m_fake.baseUrl() + QStringLiteral("/v1/dictate?lang=ru"));
        QCOMPARE(built.request.transferTimeout(), 60000);
        QCOMPARE(built.request.rawHeader("Authorization"), QByteArray("Bearer access"));
        QCOMPARE(built.request.rawHeader("X-Hw"), kHash.toLatin1());
        QCOMPARE(built.request.rawHeader("User-Agent"), QByteArray("Talvona-macOS/0.1"));
        QCOMPARE(built.request.rawHeader("Content-Type"), QByteArray("multipart/form-data; boundary=b"));
        // Without a content type argument, the built request has no Content-Type header. This call
        // also passes a path without a leading slash.
        QVERIFY(!AuthSession::shared()
                     .buildAuthedRequest(QStringLiteral("v1/x"), QStringLiteral("GET"))
                     .request.hasRawHeader("Content-Type"));
    }

    // A space in the query makes the URL invalid. The failure has status 0 and code `bad_url`, the
    // message ends with the path, and nothing reaches the fake.
    void badQueryIsABadUrl()
    {
        const auto error
            = as<BackendError>(failureOf(AuthSession::shared().rawAuthedRequest(QStringLiteral("/v1/x?a b"))));
        QVERIFY(error);
        QCOMPARE(error->status, 0);
        QCOMPARE(error->code, QStringLiteral("bad_url"));
        QCOMPARE(error->message, QStringLiteral("Некорректный URL запроса: /v1/x?a b"));
        QCOMPARE(m_fake.requests().size(), 0);
    }

    void signedOutSendsNothing()
    {
        // With the tokens cleared, the same malformed path fails on the login check with 401
        // instead of `bad_url`.
        AuthStore::shared().clear();
        const auto error
            = as<BackendError>(failureOf(AuthSession::shared().rawAuthedRequest(QStringLiteral("/v1/x?a b"))));
        QVERIFY(error);
        QCOMPARE(error->status, 401);
        QCOMPARE(error->code, QStringLiteral("not_logged_in")); // before the URL is looked at
        QCOMPARE(error->message, QStringLiteral("Не авторизован"));
        // `buildAuthedRequest` reports the signed-out state by throwing, not through a returned
        // failure.
        QVERIFY_THROWS_EXCEPTION(
            BackendError, AuthSession::shared().buildAuthedRequest(QStringLiteral("/v1/x"), QStringLiteral("GET")));
        QCOMPARE(m_fake.requests().size(), 0);
    }

    // An error body is used only if it is a JSON object whose `code` and `message` are strings or
    // null and whose `details` is an object or null. Any field with a wrong type discards the
    // whole body. A missing code becomes `http_error`, and a missing message becomes "HTTP " plus
    // the status, so 409 with only a code gives `conflict` and "HTTP 409".
    void errorBodies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("code and message") << 500 << QByteArray(R"({"code":"x","message":"y"})") << "x"
                                          << "y";
        QTest::newRow("message only") << 500 << QByteArray(R"({"message":"y"})") << "http_error"
                                      << "y";
        QTest::newRow("code only") << 409 << QByteArray(R"({"code":"conflict"})") << "conflict"
                                   << "HTTP 409";
        QTest::newRow("not JSON") << 500 << QByteArray("<html>oops</html>") << "http_error"
                                  << "HTTP 500";
        QTest::newRow("empty body") << 502 << QByteArray() << "http_error"
                                    << "HTTP 502";
        QTest::newRow("code of the wrong type spoils the body")
            << 500 << QByteArray(R"({"code":5,"message":"y"})") << "http_error"
            << "HTTP 500";
        QTest::newRow("details of the wrong type spoil the body")
            << 422 << QByteArray(R"({"code":"c","message":"m","details":[1]})") << "http_error"
            << "HTTP 422";
        QTest::newRow("null fields count as absent")
            << 400 << QByteArray(R"({"code":null,"message":"m","details":null})") << "http_error"
            << "m";
        QTest::newRow("array body") << 400 << QByteArray("[]") << "http_error"
                                    << "HTTP 400";
        QTest::newRow("403 is not retried")
            << 403 << QByteArray(R"({"code":"forbidden","message":"Нет доступа"})") << "forbidden"
            << "Нет доступа";
        QTest::newRow("404 is not retried") << 404 << QByteArray("{}") << "http_error"
                                            << "HTTP 404";
        QTest::newRow("redirect status") << 304 << QByteArray() << "http_error"
                                         << "HTTP 304";
    }
    void errorBodies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        QFETCH(QString, message);
        Reply reply = Reply::json(status, body);
        // Rows with an empty body send no Content-Type, so the reply is not labelled as JSON.
        if (body.isEmpty())
            reply.contentType.clear();
        m_fake.on(QStringLiteral("GET"), QStringLiteral("/v1/fail"), reply);

        const auto error
            = as<BackendError>(failureOf(AuthSession::shared().rawAuthedRequest(QStringLiteral("/v1/fail"))));
        QVERIFY(error);
        QCOMPARE(error->status, status);
        QCOMPARE(error->code, code);
        QCOMPARE(error->message, message);
        QCOMPARE(QString::fromUtf8(error->what()), message);
        // Each error status leads to exactly one request and no refresh call, and the session
        // stays signed in.
        QCOMPARE(m_fake.count(QStringLiteral("GET"), QStringLiteral("/v1/fail")), 1);
        QCOMPARE(m_fake.count(QStringLiteral("POST"), QStringLiteral("/v1/auth/refresh")), 0);
        QVERIFY(AuthStore::shared().isLoggedIn());
    }

    // Error details follow the same scalar rules as `AnyCodable`: a boolean, `qint64` 3, double
    // 1.5 and a string are kept, while null, array and object values become empty entries.
    void errorDetailsKeepTheirTypes()
    {
        m_fake.on(QStringLiteral("GET"), QStringLiteral("/v1/fail"),
            Reply::json(422,
                R"({"code":"limit","message":"m","details":{"a":true,"b":3,"c":1.5,"d":"s","e":null,"f":[1],"g":{}}})"));
        const auto error
            = as<BackendError>(failureOf(AuthSession::shared().rawAuthedRequest(QStringLiteral("/v1/fail"))));
        QVERIFY(error);
        QVERIFY(error->details);
        const QMap<QString, AnyCodable> expected { { QStringLiteral("a"), { true } },
            { QStringLiteral("b"), { qint64(3) } }, { QStringLiteral("c"), { 1.5 } },
            { QStringLiteral("d"), { QStringLiteral("s") } }, { QStringLiteral("e"), {} }, { QStringLiteral("f"), {} },
            { QStringLiteral("g"), {} } };
        QVERIFY(*error->details == expected);
    }

    // `EmptyResponse` accepts a 204 with no body and even a non-JSON 200, while decoding those
    // same replies as `BackendPreferences` fails with `DecodingError`. The unknown key `extra` in
    // the last reply is ignored.
    void successBodiesAndTheirDecoding()
    {
        auto &s = AuthSession::shared();
        m_fake.on(QStringLiteral("DELETE"), QStringLiteral("/v1/item"), Reply::empty(204));
        SESSION_RUN(deleted, s.authedRequest<EmptyResponse>(QStringLiteral("/v1/item"), QStringLiteral("DELETE")));
        QVERIFY(as<DecodingError>(
            failureOf(s.authedRequest<BackendPreferences>(QStringLiteral("/v1/item"), QStringLiteral("DELETE")))));

        m_fake.on(QStringLiteral("GET"), QStringLiteral("/v1/odd"), Reply::json(200, "not json"));
        SESSION_RUN(ignored, s.authedRequest<EmptyResponse>(QStringLiteral("/v1/odd")));
        QVERIFY(as<DecodingError>(failureOf(s.authedRequest<BackendPreferences>(QStringLiteral("/v1/odd")))));

        m_fake.on(QStringLiteral("GET"), QStringLiteral("/v1/prefs"),
            Reply::json(200, R"({"transcribeLanguage":"en","cleanupEnabled":false,"devModeEnabled":true,"extra":1})"));
        SESSION_RUN(p, s.authedRequest<BackendPreferences>(QStringLiteral("/v1/prefs")));
        QCOMPARE(p, (BackendPreferences { QStringLiteral("en"), false, true, std::nullopt }));
    }

    void rawReplyCarriesStatusAndHeaders()
    {
        Reply created = Reply::json(201, R"({"id":"m1"})");
        // Adds a custom header so the test can check that reply headers reach the caller.
        created.headers.append(qMakePair(QByteArray("X-Request-Id"), QByteArray("r-42")));
        m_fake.on(QStringLiteral("POST"), QStringLiteral("/v1/meetings"), created);
        SESSION_RUN(reply,
            AuthSession::shared().rawAuthedRequest(QStringLiteral("/v1/meetings"), QStringLiteral("POST"),
                QByteArray("{}"), QStringLiteral("application/json")));
        QCOMPARE(reply.status, 201);
        QCOMPARE(reply.body, QByteArray(R"({"id":"m1"})"));
        bool found = false;
        // The header name is matched regardless of case, so the test does not depend on how the
        // name's case is passed along.
        for (const auto &[name, value] : reply.headers)
            found = found || (name.compare("x-request-id", Qt::CaseInsensitive) == 0 && value == "r-42");
        QVERIFY(found);
    }

    // A reply cut off in the middle is a transport failure, not an HTTP status.
    void droppedConnectionKeepsItsKind()
    {
        // A 2000-byte body marked to drop mid-reply. `describe` puts the actual failure into the
        // message if it is not a `TransportError`.
        Reply cut = Reply::json(200, QByteArray(2000, 'x'));
        cut.drop = true;
        m_fake.on(QStringLiteral("GET"), QStringLiteral("/v1/cut"), cut);
        const std::exception_ptr failure = failureOf(AuthSession::shared().rawAuthedRequest(QStringLiteral("/v1/cut")));
        const auto error = as<TransportError>(failure);
        QVERIFY2(error, qPrintable(describe(failure)));
        // The cut is not reported as a timeout, and it leaves the stored login untouched.
        QVERIFY(!error->isTimeout());
        QVERIFY(AuthStore::shared().isLoggedIn());
    }
};

TALVONA_TEST_MAIN(SessionRequestsTest)
#include "SessionRequestsTest.moc"
