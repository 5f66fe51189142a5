/*
 * Tests the static URL and token helpers of AuthSession without a network. requestURL joins a base
 * URL and a request path, parseBaseURL accepts https anywhere but plain http only on loopback
 * hosts, and needsRenewal reads the exp field of a three-piece token against a given time. One
 * test re-runs this same executable with TALVONA_SESSION_CHILD set. main then prints the shared
 * session's base URL instead of running tests, so the parent can check the environment variable,
 * the built-in default and the stop on a bad value from start to end.
 */
#include "Core/Session/AuthSession.h"
#include "FakeSecretStore.h"
#include "TestSupport.h"

#include <QProcess>

#include <cstdio>

namespace {

// A fixed current time passed to needsRenewal, so expiry cases do not depend on the real clock.
constexpr double kNow = 1700000000.0;

QByteArray base64Url(const QByteArray &bytes)
{
    // Unpadded base64url, the form used in token pieces.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString jwtWithPayload(const QByteArray &encodedPayload)
{
    // Puts the payload between fixed first and last pieces, giving the three dot-separated parts
    // that needsRenewal expects.
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(encodedPayload) + QStringLiteral(".c2ln");
}

QString jwt(const QByteArray &payloadJson) { return jwtWithPayload(base64Url(payloadJson)); }

QByteArray expPayload(double exp, const QByteArray &extra = {})
{
    // Three decimals keep fractions such as 119.9 s in the exp number. extra is spliced in before
    // the closing brace.
    return "{\"exp\":" + QByteArray::number(exp, 'f', 3) + extra + "}";
}

// A payload JSON for `exp` whose base64url text has the given length modulo 4.
QByteArray payloadWithEncodedLengthMod4(double exp, int mod)
{
    // Unpadded base64 of n bytes has a length of 0, 2 or 3 modulo 4 as n modulo 3 is 0, 1 or 2.
    // Adding spaces one at a time therefore reaches each of those residues within three tries. A
    // residue of 1 never occurs, so that request ends with the empty result.
    for (int pad = 0; pad < 8; ++pad) {
        const QByteArray json = "{\"exp\":" + QByteArray::number(exp, 'f', 0) + QByteArray(pad, ' ') + "}";
        if (base64Url(json).size() % 4 == mod)
            return json;
    }
    return {};
}

} // namespace

class SessionUrlTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestUrls_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // empty: no URL forms
        const QString api = QStringLiteral("https://api.talvona.ru");
        QTest::newRow("leading slash") << api << "/v1/auth/me"
                                       << "https://api.talvona.ru/v1/auth/me";
        QTest::newRow("no leading slash") << api << "v1/auth/me"
                                          << "https://api.talvona.ru/v1/auth/me";
        // Only one leading slash is removed, so '//v1/x' keeps the second one and the URL gets a
        // double slash.
        QTest::newRow("only one slash dropped") << api << "//v1/x"
                                                << "https://api.talvona.ru//v1/x";
        // The first '?' splits path from query, and the query is passed on as already encoded.
        // That includes an empty query after a trailing '?' and any further '?'.
        QTest::newRow("query kept as encoded") << api << "/v1/list?a=1&b=x%20y"
                                               << "https://api.talvona.ru/v1/list?a=1&b=x%20y";
        QTest::newRow("trailing ? gives empty query") << api << "/v1/list?"
                                                      << "https://api.talvona.ru/v1/list?";
        QTest::newRow("second ? belongs to query") << api << "/v1/list?a=1?b=2"
                                                   << "https://api.talvona.ru/v1/list?a=1?b=2";
        QTest::newRow("base with a path") << "https://h.ru/api"
                                          << "/v1/me"
                                          << "https://h.ru/api/v1/me";
        QTest::newRow("base with a trailing slash") << "https://h.ru/api/"
                                                    << "v1/me"
                                                    << "https://h.ru/api/v1/me";
        QTest::newRow("base with port") << "http://127.0.0.1:8080"
                                        << "/v1/me?x=1"
                                        << "http://127.0.0.1:8080/v1/me?x=1";
        QTest::newRow("blank in path is encoded") << api << "/v1/a b"
                                                  << "https://api.talvona.ru/v1/a%20b";
        // Path characters are text to be encoded: '#' becomes %23, and '%' itself becomes %25, so
        // '%2F' turns into %252F rather than a slash.
        QTest::newRow("# in path cannot start a fragment") << api << "/v1/a#b"
                                                           << "https://api.talvona.ru/v1/a%23b";
        QTest::newRow("% in path is text") << api << "/v1/a%2Fb"
                                           << "https://api.talvona.ru/v1/a%252Fb";
        // The query is not re-encoded, so a blank or an invalid escape in it makes requestURL
        // return nothing.
        QTest::newRow("blank in query") << api << "/v1/x?a b"
                                        << "";
        QTest::newRow("broken escape in query") << api << "/v1/x?q=%zz"
                                                << "";
    }
    void requestUrls()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const std::optional<QUrl> url = AuthSession::requestURL(QUrl(base), path);
        // An empty expectation means requestURL must return nothing; the failure message shows
        // what it built instead.
        if (expected.isEmpty()) {
            QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        } else {
            QVERIFY(url);
            QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
        }
    }

    void baseUrls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // https is accepted on any host. Plain http is accepted only on 127.x.y.z addresses,
        // localhost in any letter case and [::1]. Hosts that merely begin with such names are
        // refused.
        QTest::newRow("https") << "https://api.talvona.ru" << true;
        QTest::newRow("https with path") << "https://api.talvona.ru/api/" << true;
        QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8080" << true;
        QTest::newRow("http on 127.x.y.z") << "http://127.5.6.7" << true;
        QTest::newRow("http on localhost") << "http://LocalHost:1234" << true;
        QTest::newRow("http on ::1") << "http://[::1]:1234" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << " " << false;
        QTest::newRow("no scheme") << "api.talvona.ru" << false;
        QTest::newRow("not a url") << "http:// bad host" << false;
        QTest::newRow("no host") << "https:" << false;
        QTest::newRow("http elsewhere") << "http://api.talvona.ru" << false;
        QTest::newRow("http on a lookalike host") << "http://127.0.0.1.evil.example" << false;
        QTest::newRow("http on localhost subdomain") << "http://localhost.evil.example" << false;
        QTest::newRow("other scheme") << "ftp://api.talvona.ru" << false;
    }
    void baseUrls()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QCOMPARE(AuthSession::parseBaseURL(text).has_value(), accepted);
    }

    // The whole start-up path: environment variable, default and the stop.
    void processStopsOnABadBaseUrl_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<QString>("expected"); // the base URL, or the text of the stop
        // expected is either the printed base URL when the child runs, or a part of its error
        // output when it stops. A variable that is set but empty is not replaced by the default.
        QTest::newRow("unset uses the built-in default")
            << false << "" << false << QStringLiteral(TALVONA_BACKEND_URL_DEFAULT);
        QTest::newRow("set") << true << "https://h.example/api" << false << "https://h.example/api";
        QTest::newRow("empty is not replaced by the default")
            << true << "" << true << "TalvonBackendURL is not a valid URL: ";
        QTest::newRow("plain http elsewhere")
            << true << "http://h.example" << true << "TalvonBackendURL is not a valid URL: http://h.example";
        QTest::newRow("garbage") << true << "::nope::" << true << "TalvonBackendURL is not a valid URL: ::nope::";
    }
    void processStopsOnABadBaseUrl()
    {
        QFETCH(bool, set);
        QFETCH(QString, value);
        QFETCH(bool, stops);
        QFETCH(QString, expected);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // TALVONA_SESSION_CHILD makes main take its child branch, and the offscreen platform lets
        // the child start without a display.
        env.insert(QStringLiteral("TALVONA_SESSION_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Removing the variable, rather than setting it empty, is what selects the built-in
        // default.
        if (set)
            env.insert(QStringLiteral("TalvonBackendURL"), value);
        else
            env.remove(QStringLiteral("TalvonBackendURL"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        const QString err = QString::fromUtf8(child.readAllStandardError());
        // A stop must still be a normal exit, with a non-zero code, the message on standard error
        // and nothing printed.
        if (stops) {
            QVERIFY(child.exitStatus() == QProcess::NormalExit);
            QVERIFY(child.exitCode() != 0);
            QVERIFY2(err.contains(expected), qPrintable(err));
            QVERIFY(out.isEmpty());
        } else {
            QCOMPARE(child.exitCode(), 0);
            QCOMPARE(out, expected);
        }
    }

    void renewal_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("renew");
        // needsRenewal is true when fewer than 120 s remain. 100 s and 119.9 s renew, exactly 120
        // s and an hour do not, and an already expired token renews.
        QTest::newRow("expires in 100 s") << jwt(expPayload(kNow + 100)) << true;
        QTest::newRow("expires in 119.9 s") << jwt(expPayload(kNow + 119.9)) << true;
        QTest::newRow("expires in exactly 120 s") << jwt(expPayload(kNow + 120)) << false;
        QTest::newRow("expires in an hour") << jwt(expPayload(kNow + 3600)) << false;
        QTest::newRow("expired") << jwt(expPayload(kNow - 50)) << true;
        // 'h..' produces an empty piece. With empty pieces dropped, three remain, and the payload,
        // which expires at kNow, renews. Two or four pieces give false.
        QTest::newRow("empty pieces are dropped")
            << QStringLiteral("h..") + base64Url(expPayload(kNow)) + QStringLiteral(".s") << true;
        QTest::newRow("two pieces") << QStringLiteral("h.") + base64Url(expPayload(kNow)) << false;
        QTest::newRow("four pieces") << jwt(expPayload(kNow)) + QStringLiteral(".x") << false;
        // A payload that fails to decode, is not a JSON object, or lacks a numeric exp gives
        // false. So does an empty token.
        QTest::newRow("payload not base64url") << jwtWithPayload("e30*") << false;
        QTest::newRow("payload not an object") << jwt("[1,2]") << false;
        QTest::newRow("payload not JSON") << jwt("exp=1") << false;
        QTest::newRow("no exp") << jwt("{\"sub\":\"u\"}") << false;
        QTest::newRow("exp as string") << jwt("{\"exp\":\"1700000000\"}") << false;
        QTest::newRow("empty token") << QString() << false;
    }
    void renewal()
    {
        QFETCH(QString, token);
        QFETCH(bool, renew);
        QCOMPARE(AuthSession::needsRenewal(token, kNow), renew);
    }

    // base64url needs its "=" put back, and its own two letters mapped.
    void renewalPaddingAndAlphabet()
    {
        // Residues 2 and 3 need one or two '=' put back before decoding. Each payload expires 10 s
        // after kNow, so any payload that decodes must renew.
        for (int mod : { 2, 3 }) {
            const QByteArray payload = payloadWithEncodedLengthMod4(kNow + 10, mod);
            QVERIFY(!payload.isEmpty());
            QVERIFY(AuthSession::needsRenewal(jwt(payload), kNow));
        }
        const QByteArray fourN = base64Url(payloadWithEncodedLengthMod4(kNow + 10, 0));
        QCOMPARE(fourN.size() % 4, 0);
        QVERIFY(AuthSession::needsRenewal(jwtWithPayload(fourN), kNow));
        // One extra character after whole groups carries only 6 bits, less than a byte, so such a
        // payload is rejected.
        QVERIFY(!AuthSession::needsRenewal(jwtWithPayload(fourN + "A"), kNow)); // 4n+1 never decodes

        // The extra field's text makes the encoding contain both '-' and '_'. The test checks both
        // are present before relying on them being mapped.
        const QByteArray urlAlphabet = base64Url(expPayload(kNow + 10, ",\"k\":\"~~~???\""));
        QVERIFY(urlAlphabet.contains('-') && urlAlphabet.contains('_'));
        QVERIFY(AuthSession::needsRenewal(jwtWithPayload(urlAlphabet), kNow));
    }
};

int main(int argc, char *argv[])
{
    // Child branch: installs an in-memory secret store before the first AuthSession::shared() call
    // and prints the base URL. A bad TalvonBackendURL is expected to end the process before the
    // print.
    if (qEnvironmentVariableIsSet("TALVONA_SESSION_CHILD")) {
        testsupport::isolateUserDirs();
        QCoreApplication app(argc, argv);
        SecretStore::install(std::make_unique<FakeSecretStore>());
        std::printf("%s\n", AuthSession::shared().baseURL().toString(QUrl::FullyEncoded).toUtf8().constData());
        return 0;
    }
    // Both branches isolate the user directories before the application object exists.
    testsupport::isolateUserDirs();
    QCoreApplication app(argc, argv);
    SessionUrlTest tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "SessionUrlTest.moc"
