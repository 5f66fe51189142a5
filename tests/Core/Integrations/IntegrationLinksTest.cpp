// What the Asana, Slack, Google Drive and Bitrix24 clients share, run against
// each of them: the status refresh, the browser consent with its one-time
// state and the talvona:// return, finalize, and disconnect.
#include "App/Links/UrlSchemeHandler.h"
#include "IntegrationsTestSupport.h"
#include "LogCapture.h"
#include "Storage/Settings/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace integrationtest;
using fake::Reply;

Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(fake::Reply)

namespace {

void addProbeRows(const std::function<void(const Probe &)> &rows, bool browserOnly = false)
{
    for (const Probe &p : probes()) {
        if (!browserOnly || !p.pendingKey.isEmpty())
            rows(p);
    }
}

// The stand-in browser: follows the consent page to where it sends the user back.
QString followConsentPage(const QUrl &page)
{
    QNetworkAccessManager network;
    QNetworkRequest request(page);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(5000);
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    reply->deleteLater();
    return location;
}

} // namespace

class IntegrationLinksTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    std::unique_ptr<fake::FakeIntegrationsBackend> m_integrations;
    FakeBrowserOpener *m_browser = nullptr;

    void signIn() { AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh")); }

    // A client whose status is `start`: connected (with the full record),
    // disconnected or reauthRequired reached through a refresh, or unknown.
    std::unique_ptr<Handle> clientIn(const Probe &p, const QString &start)
    {
        auto h = p.make();
        QJsonObject reply { { "connected", start == "connected" }, { "needsReauth", start == "reauthRequired" } };
        if (start == "connected") {
            for (auto it = p.fullReply.begin(); it != p.fullReply.end(); ++it)
                reply.insert(it.key(), it.value());
        }
        if (start != "unknown") {
            m_fake.once("GET", p.path(), json(200, reply));
            tasks::run(h->fetchStatus());
        }
        m_fake.clearRequests();
        return h;
    }

    // Builds the talvona:// handler the program builds, for the client under test.
    UrlSchemeHandler::Services servicesFor(const Probe &p, Handle &h)
    {
        UrlSchemeHandler::Services s;
        const auto finalize = [&h](const QString &link) { return h.finalize(link); };
        if (p.name == "asana") {
            s.consumeAsanaState = [](const QString &st) { return AuthStore::shared().consumeAsanaPendingState(st); };
            s.finalizeAsana = finalize;
        } else if (p.name == "slack") {
            s.consumeSlackState = [](const QString &st) { return AuthStore::shared().consumeSlackPendingState(st); };
            s.finalizeSlack = finalize;
        } else {
            s.consumeGoogleDriveState
                = [](const QString &st) { return AuthStore::shared().consumeGoogleDrivePendingState(st); };
            s.finalizeGoogleDrive = finalize;
        }
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_browser = installBrowser();
        sessiontest::setUp(m_fake);
    }

    void init()
    {
        m_fake.resetRoutes();
        m_fake.clearRequests();
        m_integrations = std::make_unique<fake::FakeIntegrationsBackend>(m_fake);
        m_browser->clear();
        signIn();
    }

    void statusFollowsTheReply_data()
    {
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<QString>("start");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("trail"); // every status published, "full"/"bare" stand for the records
        addProbeRows([](const Probe &p) {
            const auto row
                = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", qPrintable(p.name), name); };
            QJsonObject full { { "connected", true }, { "needsReauth", false } };
            for (auto it = p.fullReply.begin(); it != p.fullReply.end(); ++it)
                full.insert(it.key(), it.value());
            row("first refresh, connected with every field")
                << p << "unknown" << json(200, full) << "loading > connected(full)";
            row("connected without optional fields")
                << p << "unknown" << json(200, { { "connected", true }, { "needsReauth", false } })
                << "loading > connected(bare)";
            row("needsReauth wins over connected")
                << p << "unknown" << json(200, { { "connected", true }, { "needsReauth", true } })
                << "loading > reauthRequired";
            row("not linked") << p << "unknown" << json(200, { { "connected", false }, { "needsReauth", false } })
                              << "loading > disconnected";
            row("reply without needsReauth is a failure")
                << p << "unknown" << json(200, { { "connected", true } }) << "loading > disconnected";
            row("mistyped optional field is a failure")
                << p << "disconnected"
                << json(200, { { "connected", true }, { "needsReauth", false }, { p.fullReply.begin().key(), 5 } })
                << "loading > disconnected";
            row("refresh of a link shows no loading")
                << p << "connected" << json(200, { { "connected", true }, { "needsReauth", false } })
                << "connected(bare)";
            row("failed refresh keeps the link")
                << p << "connected" << Reply::json(500, R"({"code":"x","message":"Сбой"})") << "";
            row("failed refresh from reauth")
                << p << "reauthRequired" << Reply::json(502, "") << "loading > disconnected";
            row("link removed elsewhere")
                << p << "connected" << json(200, { { "connected", false }, { "needsReauth", false } })
                << "disconnected";
        });
    }
    void statusFollowsTheReply()
    {
        QFETCH(Probe, probe);
        QFETCH(QString, start);
        QFETCH(Reply, reply);
        QFETCH(QString, trail);
        auto h = clientIn(probe, start);
        m_fake.once("GET", probe.path(), reply);
        const QString seen = statusTrail(*h, [&] { tasks::run(h->fetchStatus()); });
        QString expected = trail;
        expected.replace("(full)", "(" + probe.fullRecord + ")").replace("(bare)", "(" + probe.bareRecord + ")");
        QCOMPARE(seen, expected);
        QCOMPARE(m_fake.count("GET", probe.path()), 1);
    }

    void signedOutRefreshSendsNothing_data()
    {
        QTest::addColumn<Probe>("probe");
        addProbeRows([](const Probe &p) { QTest::newRow(qPrintable(p.name)) << p; });
    }
    void signedOutRefreshSendsNothing()
    {
        QFETCH(Probe, probe);
        auto h = clientIn(probe, "connected");
        AuthStore::shared().clear();
        tasks::run(h->fetchStatus());
        QCOMPARE(h->status(), QStringLiteral("disconnected"));
        QCOMPARE(m_fake.requests().size(), 0);
    }

    void disconnectClaimsOnlyWhatTheBackendConfirmed_data()
    {
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("removed");
        addProbeRows([](const Probe &p) {
            QTest::addRow("%s: removed", qPrintable(p.name)) << p << Reply::empty(204) << true;
            QTest::addRow("%s: server failure", qPrintable(p.name))
                << p << Reply::json(500, R"({"code":"internal","message":"Сбой"})") << false;
            Reply dropped = Reply::json(200, "{}");
            dropped.drop = true;
            QTest::addRow("%s: connection lost", qPrintable(p.name)) << p << dropped << false;
        });
    }
    void disconnectClaimsOnlyWhatTheBackendConfirmed()
    {
        QFETCH(Probe, probe);
        QFETCH(Reply, reply);
        QFETCH(bool, removed);
        auto h = clientIn(probe, "connected");
        const QString before = h->status();
        m_fake.once("POST", probe.path() + "/disconnect", reply);
        auto outcome = tasks::run(h->disconnect());
        QCOMPARE(*outcome.value, removed);
        QCOMPARE(h->status(), removed ? QStringLiteral("disconnected") : before);
        const auto sent = m_fake.requests("POST", probe.path() + "/disconnect");
        QCOMPARE(sent.size(), 1);
        QVERIFY(!sent.first().hasHeader("Content-Type"));
        QVERIFY(sent.first().body.isEmpty());
    }

    void refreshBeganBeforeDisconnectCannotUndoIt_data()
    {
        QTest::addColumn<Probe>("probe");
        addProbeRows([](const Probe &p) { QTest::newRow(qPrintable(p.name)) << p; });
    }
    void refreshBeganBeforeDisconnectCannotUndoIt()
    {
        QFETCH(Probe, probe);
        auto h = clientIn(probe, "connected");
        m_fake.once("GET", probe.path(),
            sessiontest::delayed(json(200, { { "connected", true }, { "needsReauth", false } }), 600));
        auto refresh = tasks::start(h->fetchStatus());
        QVERIFY(m_fake.waitForCount("GET", probe.path(), 1));
        auto disconnect = tasks::run(h->disconnect());
        QVERIFY(*disconnect.value);
        QVERIFY(tasks::waitAll(5000, refresh));
        QCOMPARE(h->status(), QStringLiteral("disconnected"));
    }

    void consentRoadEndsConnected_data()
    {
        QTest::addColumn<Probe>("probe");
        addProbeRows([](const Probe &p) { QTest::newRow(qPrintable(p.name)) << p; }, true);
    }
    void consentRoadEndsConnected()
    {
        QFETCH(Probe, probe);
        auto h = clientIn(probe, "disconnected");
        QVERIFY(*tasks::run(h->connectStart()).value);
        QCOMPARE(h->status(), QStringLiteral("disconnected")); // unchanged until the browser returns

        const auto start = m_fake.requests("POST", probe.path() + "/start");
        QCOMPARE(start.size(), 1);
        QCOMPARE(start.first().header("Content-Type"), QStringLiteral("application/json"));
        const QString state = sessiontest::jsonOf(start.first().body).value("appState").toString();
        QVERIFY2(QRegularExpression("^[0-9a-f]{48}$").match(state).hasMatch(), qPrintable(state));
        QCOMPARE(UserDefaults::stringValue(probe.pendingKey), state);
        QCOMPARE(m_browser->opened().size(), 1);

        const QString back = followConsentPage(m_browser->opened().first());
        QVERIFY2(back.startsWith("talvona://" + probe.callbackHost + "?"), qPrintable(back));
        UrlSchemeHandler handler(servicesFor(probe, *h));
        QSignalSpy handled(&handler, &UrlSchemeHandler::urlHandled);
        handler.handleUrl(back);
        QVERIFY(handled.wait(10000));

        QCOMPARE(h->status().section('(', 0, 0), QStringLiteral("connected"));
        QVERIFY(!UserDefaults::contains(probe.pendingKey)); // used up
        const auto finalize = m_fake.requests("POST", probe.path() + "/finalize");
        QCOMPARE(finalize.size(), 1);
        QCOMPARE(finalize.first().header("Content-Type"), QStringLiteral("application/json"));
        QVERIFY(sessiontest::jsonOf(finalize.first().body).value("linkToken").toString().size() > 10);
        QCOMPARE(m_fake.count("GET", probe.path()), 1); // the refresh after finalize

        // The same link once more: the state is spent, nothing is sent.
        m_fake.clearRequests();
        handler.handleUrl(back);
        QVERIFY(handled.wait(5000));
        QCOMPARE(m_fake.count("POST", probe.path() + "/finalize"), 0);
    }

    void onlyTheLatestConsentCanComplete_data() { consentRoadEndsConnected_data(); }
    void onlyTheLatestConsentCanComplete()
    {
        QFETCH(Probe, probe);
        auto h = clientIn(probe, "disconnected");
        QVERIFY(*tasks::run(h->connectStart()).value);
        QVERIFY(*tasks::run(h->connectStart()).value);
        QCOMPARE(m_browser->opened().size(), 2);
        const QString first = followConsentPage(m_browser->opened().at(0));
        const QString second = followConsentPage(m_browser->opened().at(1));
        LogCapture log;
        UrlSchemeHandler handler(servicesFor(probe, *h));
        QSignalSpy handled(&handler, &UrlSchemeHandler::urlHandled);
        handler.handleUrl(first);
        QVERIFY(handled.wait(5000));
        QCOMPARE(m_fake.count("POST", probe.path() + "/finalize"), 0);
        QVERIFY(log.lines().join('\n').contains("url_rejected: state mismatch"));
        // The first callback used up the stored state, so the second is refused too.
        handler.handleUrl(second);
        QVERIFY(handled.wait(5000));
        QCOMPARE(m_fake.count("POST", probe.path() + "/finalize"), 0);
        QCOMPARE(h->status(), QStringLiteral("disconnected"));
    }

    void finalizeAnswersAndAlwaysRefreshes_data()
    {
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("logLine"); // empty: none
        addProbeRows(
            [](const Probe &p) {
                QTest::addRow("%s: connected false still accepted", qPrintable(p.name))
                    << p << Reply::json(200, R"({"connected":false})") << true << QString();
                QTest::addRow("%s: rejected token", qPrintable(p.name))
                    << p << Reply::json(400, R"({"code":"invalid_link","message":"Ссылка устарела"})") << false
                    << p.logTag + "_finalize_failed: Ссылка устарела";
                QTest::addRow("%s: reply without connected", qPrintable(p.name))
                    << p << Reply::json(200, "{}") << false
                    << p.logTag + "_finalize_failed: Не удалось прочитать ответ сервера";
            },
            true);
    }
    void finalizeAnswersAndAlwaysRefreshes()
    {
        QFETCH(Probe, probe);
        QFETCH(Reply, reply);
        QFETCH(bool, accepted);
        QFETCH(QString, logLine);
        auto h = clientIn(probe, "unknown");
        m_fake.once("POST", probe.path() + "/finalize", reply);
        LogCapture log;
        auto outcome = tasks::run(h->finalize("token-1"));
        QCOMPARE(*outcome.value, accepted);
        QCOMPARE(m_fake.count("GET", probe.path()), 1);
        QCOMPARE(h->status(), QStringLiteral("disconnected")); // what the stand-in holds
        const QStringList lines = log.linesStartingWith(probe.logTag + "_finalize_failed");
        if (logLine.isEmpty()) {
            QVERIFY(lines.isEmpty());
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(logLine), qPrintable(lines.first()));
            QVERIFY(!lines.first().contains("token-1"));
        }
    }

    void refreshBeganBeforeFinalizeCannotUndoIt_data() { consentRoadEndsConnected_data(); }
    void refreshBeganBeforeFinalizeCannotUndoIt()
    {
        QFETCH(Probe, probe);
        auto h = clientIn(probe, "disconnected");
        m_fake.once("GET", probe.path(),
            sessiontest::delayed(json(200, { { "connected", false }, { "needsReauth", false } }), 800));
        auto stale = tasks::start(h->fetchStatus());
        QVERIFY(m_fake.waitForCount("GET", probe.path(), 1));
        m_fake.once("POST", probe.path() + "/finalize", Reply::json(200, R"({"connected":true})"));
        fake::FakeIntegrationsBackend::Link linked;
        linked.connected = true;
        m_integrations->setLink(probe.name, linked);
        QVERIFY(*tasks::run(h->finalize("t")).value);
        QVERIFY(tasks::waitAll(5000, stale));
        QCOMPARE(h->status(), "connected(" + probe.bareRecord + ")");
    }

    void consentStartOpensOnlyWebPages_data()
    {
        QTest::addColumn<Probe>("probe");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("logLine"); // empty: none
        addProbeRows(
            [](const Probe &p) {
                const auto row = [&](const char *name, const QString &url, bool opened, bool logged) {
                    QTest::addRow("%s: %s", qPrintable(p.name), name)
                        << p << json(200, { { "authorizeUrl", url } }) << opened
                        << (logged ? p.logTag + "_connect_start_failed: " : QString());
                };
                row("https page", "https://consent.example.com/authorize?x=1", true, false);
                row("http to loopback while the backend is local", "http://127.0.0.1:9/consent", true, false);
                row("http elsewhere", "http://consent.example.com/authorize", false, true);
                row("a local file", "file:///etc/passwd", false, true);
                row("our own scheme", "talvona://auth?token=a&refresh=b&state=c", false, true);
                row("a script", "javascript:alert(1)", false, true);
                row("a name and password", "https://user:secret@consent.example.com/", false, true);
                row("not a URL", "not a url at all", false, false);
                row("empty", "", false, false);
                QTest::addRow("%s: backend refuses", qPrintable(p.name))
                    << p << Reply::json(503, R"({"code":"busy","message":"Сервис недоступен"})") << false
                    << p.logTag + "_connect_start_failed: Сервис недоступен";
                QTest::addRow("%s: reply without authorizeUrl", qPrintable(p.name))
                    << p << Reply::json(200, "{}") << false
                    << p.logTag + "_connect_start_failed: Не удалось прочитать ответ сервера";
            },
            true);
    }
    void consentStartOpensOnlyWebPages()
    {
        QFETCH(Probe, probe);
        QFETCH(Reply, reply);
        QFETCH(bool, opened);
        QFETCH(QString, logLine);
        auto h = clientIn(probe, "disconnected");
        m_fake.once("POST", probe.path() + "/start", reply);
        LogCapture log;
        QCOMPARE(*tasks::run(h->connectStart()).value, opened);
        QCOMPARE(m_browser->opened().size(), opened ? 1 : 0);
        QCOMPARE(h->status(), QStringLiteral("disconnected"));
        QVERIFY(UserDefaults::contains(probe.pendingKey)); // the state stays issued
        const QStringList lines = log.linesStartingWith(probe.logTag + "_connect_start_failed");
        if (logLine.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(logLine), qPrintable(lines.first()));
            QVERIFY(!lines.first().contains("secret"));
        }
    }
};

TALVONA_TEST_MAIN(IntegrationLinksTest)
#include "IntegrationLinksTest.moc"
