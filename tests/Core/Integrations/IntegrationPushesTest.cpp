// The catalogues, task pushes and posts of the Asana, Bitrix24 and Slack
// clients against the stand-in backend: the exact bodies sent, how replies
// become results, the error rules, and what an unsafe id or URL becomes.
#include "Core/Integrations/AsanaWorkspaceLists.h"
#include "IntegrationsTestSupport.h"
#include "LogCapture.h"
#include "Storage/Settings/UserDefaults.h"

#include <QFile>
#include <QUrlQuery>

using namespace integrationtest;
using fake::Reply;

// Drives the Asana, Bitrix24 and Slack clients through data-driven QtTest rows against an
// in-process backend whose routes and recorded requests live in m_fake. Most tests replace one
// route for a single call with once, run a client call to completion, then compare the recorded
// request or the result with an expected string. Some tests call a pure result builder directly
// instead. Before every row, init clears routes, requests and the link table and stores tokens, so
// no row sees another's state. Failures are flattened by thrown into one comparable word, so each
// row's expected outcome is just a string.
Q_DECLARE_METATYPE(fake::Reply)
Q_DECLARE_METATYPE(AsanaTaskPush)
Q_DECLARE_METATYPE(BitrixTaskPush)
Q_DECLARE_METATYPE(SlackPost)

namespace {

// Malformed or non-object JSON, including an empty body, becomes an empty object. Comparing two
// parses therefore ignores key order and whitespace, and a missing request shows up as a mismatch
// rather than a crash.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

IntegrationTask fullTask()
{
    // Every field is filled, so each golden body shows which fields a client sends. In the Asana
    // golden the positions are title, description, ownerHint, dueOn, dueHint, importance,
    // confidence and quote. The Bitrix golden drops importance and confidence, and the Slack
    // golden keeps only title, ownerHint, dueOn and dueHint.
    return { "Подготовить отчёт", QString("Квартальный"), QString("Анна"), QString("2026-03-01"), QString("к пятнице"),
        QString("high"), QString("low"), QString("сделаю отчёт") };
}

// The seven optional fields are left empty, and every golden shows such a task sent as just its
// title.
IntegrationTask titleOnly(const QString &title) { return { title, {}, {}, {}, {}, {}, {}, {} }; }

Reply dropped()
{
    // The status and body are never seen: with drop set no answer arrives, and the rows expect
    // this to surface as a transport failure.
    Reply r = Reply::json(200, "{}");
    r.drop = true;
    return r;
}

// What a failed call threw, in one word: the client error's text, or the kind.
QString thrown(const std::exception_ptr &e)
{
    // IntegrationError is checked by type before anything else. catch (...) swallows every other
    // kind, so control falls through to the tasks::as probes. The last line maps a null pointer to
    // none.
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const IntegrationError &) {
        // The user-facing text is what the rows compare, e.g. "client: Asana не подключена." for a
        // 409 asana_not_connected push.
        return "client: " + IntegrationErrorText::forUser(e);
    } catch (...) {
    }
    // Backend codes reach callers unmapped only on some paths, such as catalogue reads, e.g.
    // "backend: asana_reauth_required".
    if (auto b = tasks::as<BackendError>(e))
        return "backend: " + b->code;
    if (tasks::as<TransportError>(e))
        return QStringLiteral("transport");
    if (tasks::as<DecodingError>(e))
        return QStringLiteral("decoding");
    return e ? QStringLiteral("other") : QStringLiteral("none");
}

} // namespace

// QtTest runs each private slot as one test function, and a slot with a _data twin once per row
// added there. init runs before each of those runs.
class IntegrationPushesTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    // Rebuilt in init on the same m_fake, so link settings from one row never reach the next.
    std::unique_ptr<fake::FakeIntegrationsBackend> m_integrations;

    // Only connected is set; every other Link field keeps its default.
    void link(const QString &name)
    {
        fake::FakeIntegrationsBackend::Link l;
        l.connected = true;
        m_integrations->setLink(name, l);
    }

    // fetchStatus reads the link so the client starts in the connected state, which lets a test
    // see a later status change. The status request is then cleared so it isn't counted by request
    // checks that follow.
    template <typename C> void makeConnected(C &client, const QString &name)
    {
        link(name);
        tasks::run(client.fetchStatus());
        QVERIFY(client.isConnected());
        m_fake.clearRequests();
    }

    // Takes the last matching request, and an empty object when none was made, so a golden
    // comparison fails visibly instead of indexing an empty list.
    QJsonObject lastBody(const QString &method, const QString &path)
    {
        const auto seen = m_fake.requests(method, path);
        return seen.isEmpty() ? QJsonObject() : parse(seen.last().body);
    }

private Q_SLOTS:
    void initTestCase()
    {
        installBrowser();
        sessiontest::setUp(m_fake);
    }

    // Routes and recorded requests are cleared before the integrations backend is rebuilt on
    // m_fake. Tokens are stored and the refresh route answers with the same pair, so calls go out
    // signed in. All three providers are linked by default, so tests that never call makeConnected
    // are still served.
    void init()
    {
        m_fake.resetRoutes();
        m_fake.clearRequests();
        m_integrations = std::make_unique<fake::FakeIntegrationsBackend>(m_fake);
        AuthStore::shared().save("access", "refresh");
        m_fake.on("POST", "/v1/auth/refresh", Reply::json(200, R"({"accessToken":"access","refreshToken":"refresh"})"));
        for (const char *name : { "asana", "slack", "bitrix24" })
            link(name);
    }

    // --- Asana catalogue ---

    void catalogueIdsTravelAsOneQueryComponent_data()
    {
        QTest::addColumn<QString>("list"); // projects, teams, users
        QTest::addColumn<QString>("gid");
        QTest::addColumn<QString>("query"); // as sent
        const QStringList lists { "projects", "teams", "users" };
        for (const QString &list : lists) {
            // A plain gid passes through unchanged; each later row adds characters that must be
            // escaped so the gid stays one query value.
            QTest::addRow("%s: plain", qPrintable(list)) << list << "123"
                                                         << "workspace=123";
            QTest::addRow("%s: blank", qPrintable(list)) << list << "a b"
                                                         << "workspace=a%20b";
            // Unescaped, & and = would add a second workspace parameter; %26 and %3D keep
            // "1&workspace=2" a single value.
            QTest::addRow("%s: & and =", qPrintable(list)) << list << "1&workspace=2"
                                                           << "workspace=1%26workspace%3D2";
            QTest::addRow("%s: # and ?", qPrintable(list)) << list << "x#y?z"
                                                           << "workspace=x%23y%3Fz";
            QTest::addRow("%s: / and +", qPrintable(list)) << list << "../a+b"
                                                           << "workspace=..%2Fa%2Bb";
            // The percent sign itself is escaped to %25, so the server's decoding yields "50%" and
            // not a broken escape.
            QTest::addRow("%s: percent", qPrintable(list)) << list << "50%"
                                                           << "workspace=50%25";
        }
    }
    void catalogueIdsTravelAsOneQueryComponent()
    {
        QFETCH(QString, list);
        QFETCH(QString, gid);
        QFETCH(QString, query);
        AsanaClient client;
        const auto path = "/v1/integrations/asana/" + list;
        std::exception_ptr failure;
        QStringList gids;
        // Users decode to AsanaUser, while projects and teams share AsanaWorkspace, hence the two
        // branches.
        if (list == "users") {
            auto out = tasks::run(client.fetchUsers(gid));
            failure = out.error;
            if (out.value)
                for (const AsanaUser &u : *out.value)
                    gids << u.gid;
        } else {
            auto out = tasks::run(list == "projects" ? client.fetchProjects(gid) : client.fetchTeams(gid));
            failure = out.error;
            if (out.value)
                for (const AsanaWorkspace &w : *out.value)
                    gids << w.gid;
        }
        // thrown names the failure in the message, so a failing row says what went wrong.
        QVERIFY2(!failure, qPrintable(thrown(failure)));
        const auto seen = m_fake.requests("GET", path);
        QCOMPARE(seen.size(), 1);
        // The query is compared as recorded, still escaped, so the expected column shows exactly
        // what went over the wire.
        QCOMPARE(seen.first().query, query);
        // The backend reads back exactly the gid it was given.
        QCOMPARE(gids.first(), gid + "-" + list + "-1");
    }

    void catalogueReadsPassFailuresThrough_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("outcome");
        // The outcome column holds either the number of decoded workspaces or thrown's word for
        // the failure.
        QTest::newRow("empty list") << Reply::json(200, R"({"workspaces":[]})") << "0";
        QTest::newRow("two") << Reply::json(200, R"({"workspaces":[{"gid":"1","name":"A"},{"gid":"2","name":"B"}]})")
                             << "2";
        // A missing workspaces key and an entry without a name both fail decoding; neither yields
        // an empty list.
        QTest::newRow("no list") << Reply::json(200, R"({"items":[]})") << "decoding";
        QTest::newRow("entry without name") << Reply::json(200, R"({"workspaces":[{"gid":"1"}]})") << "decoding";
        // A 403 reauth code on a read stays a raw backend error and, as the test checks, leaves
        // the client status unchanged.
        QTest::newRow("expired link is not mapped")
            << Reply::json(403, R"({"code":"asana_reauth_required","message":"Истёк"})")
            << "backend: asana_reauth_required";
        QTest::newRow("no answer") << dropped() << "transport";
    }
    void catalogueReadsPassFailuresThrough()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, outcome);
        AsanaClient client;
        makeConnected(client, "asana");
        // The status text is captured after makeConnected, so the final comparison proves that no
        // read outcome, even a 403, moves the status.
        const QString before = statusText(client.status());
        m_fake.once("GET", "/v1/integrations/asana/workspaces", reply);
        auto out = tasks::run(client.fetchWorkspaces());
        QCOMPARE(out.error ? thrown(out.error) : QString::number(out.value->size()), outcome);
        QCOMPARE(statusText(client.status()), before);
    }

    void userWithoutEmailDecodes()
    {
        AsanaClient client;
        // The first user has no email key and the second has an explicit null; both must decode to
        // an empty optional.
        m_fake.once("GET", "/v1/integrations/asana/users",
            Reply::json(200, R"({"users":[{"gid":"1","name":"A"},{"gid":"2","name":"B","email":null}]})"));
        auto out = tasks::run(client.fetchUsers("w1"));
        QVERIFY(out.value);
        QCOMPARE(out.value->size(), 2);
        QVERIFY(!out.value->at(0).email && !out.value->at(1).email);
    }

    void repliesForALeftWorkspaceDoNotFillTheChosenOne()
    {
        // Each once route waits 700 ms and is used by the first request on its path, i.e. the w1
        // requests.
        AsanaClient client;
        // The first workspace answers late; the user has moved on by then.
        for (const QString list : { "projects", "teams", "users" }) {
            const QString path = "/v1/integrations/asana/" + list;
            m_fake.once("GET", path,
                sessiontest::delayed(
                    Reply::json(200, QStringLiteral(R"({"%1":[{"gid":"old","name":"Старое"}]})").arg(list).toUtf8()),
                    700));
        }
        AsanaWorkspaceLists lists(client);
        lists.choose(QString("w1"));
        // Waiting for the users request means w1's calls have taken the slow routes, so w2's
        // requests get the default, immediate ones.
        QVERIFY(m_fake.waitForCount("GET", "/v1/integrations/asana/users", 1));
        lists.choose(QString("w2"));
        QTRY_VERIFY_WITH_TIMEOUT(!lists.isLoading(), 5000);
        // 900 ms outlasts the 700 ms delay, so w1's stale replies have arrived before the lists
        // are checked.
        QTest::qWait(900); // the late replies for w1 have come and gone
        QCOMPARE(lists.workspaceGid(), QString("w2"));
        // Each default list has two entries whose first gid is the workspace, list and index, e.g.
        // "w2-projects-1"; an "old" gid here would mean a stale reply won.
        QCOMPARE(lists.projects().size(), 2);
        QCOMPARE(lists.projects().first().gid, QString("w2-projects-1"));
        QCOMPARE(lists.teams().first().gid, QString("w2-teams-1"));
        QCOMPARE(lists.users().first().gid, QString("w2-users-1"));
        QVERIFY(!lists.error());
    }

    void aFailedListIsReportedOnce()
    {
        AsanaClient client;
        // Only teams fails; projects and users still come from their default routes.
        m_fake.once("GET", "/v1/integrations/asana/teams",
            Reply::json(500, R"({"code":"asana_error","message":"Asana не ответила"})"));
        AsanaWorkspaceLists lists(client);
        lists.choose(QString("w1"));
        QTRY_VERIFY_WITH_TIMEOUT(!lists.isLoading(), 5000);
        // The backend's message becomes the lists' error verbatim, while the lists that succeeded
        // keep their data.
        QCOMPARE(lists.error(), QString("Asana не ответила"));
        QCOMPARE(lists.projects().size(), 2);
        QVERIFY(lists.teams().isEmpty());
    }

    // --- Asana push ---

    void asanaPushBodies_data()
    {
        QTest::addColumn<AsanaTaskPush>("push");
        QTest::addColumn<QByteArray>("golden");
        // The positions are meetingId, workspaceGid, projectGid, newProjectName, teamGid,
        // assigneeGid, noProject, a fallback name and the tasks. The fallback name never appears
        // in a golden body.
        AsanaTaskPush existing { "m1", "w1", QString("p1"), {}, {}, QString("u1"), false, "Встреча", { fullTask() } };
        QTest::newRow("existing project, every task field")
            << existing
            << QByteArray(
                   R"({"meetingId":"m1","workspaceGid":"w1",)"
                   R"("projectGid":"p1","assigneeGid":"u1","tasks":[{"title":"Подготовить отчёт","description":"Квартальный",)"
                   R"("ownerHint":"Анна","dueOn":"2026-03-01","dueHint":"к пятнице","importance":"high","confidence":"low",)"
                   R"("quote":"сделаю отчёт"}]})");
        // Without projectGid, a new project name and team are sent instead, and unset optionals
        // are left out of the body.
        AsanaTaskPush created { "m2", "w1", {}, QString("Новый"), QString("t1"), {}, false, "Встреча",
            { titleOnly("А"), titleOnly("Б") } };
        QTest::newRow("new project") << created
                                     << QByteArray(R"({"meetingId":"m2","workspaceGid":"w1","newProjectName":"Новый",)"
                                                   R"("teamGid":"t1","tasks":[{"title":"А"},{"title":"Б"}]})");
        // noProject is sent only when true; false is left out, as the other goldens show.
        AsanaTaskPush none { "m3", "w1", {}, {}, {}, QString("u2"), true, "Встреча", { titleOnly("А") } };
        QTest::newRow("no project") << none
                                    << QByteArray(R"({"meetingId":"m3","workspaceGid":"w1","assigneeGid":"u2",)"
                                                  R"("noProject":true,"tasks":[{"title":"А"}]})");
        // An empty but present string is still sent as "", and an empty task list as [], so only
        // unset optionals disappear.
        AsanaTaskPush empty { "m4", "w1", QString(""), {}, {}, {}, false, "Встреча", {} };
        QTest::newRow("empty strings are sent, empty list too")
            << empty << QByteArray(R"({"meetingId":"m4","workspaceGid":"w1","projectGid":"","tasks":[]})");
    }
    void asanaPushBodies()
    {
        QFETCH(AsanaTaskPush, push);
        QFETCH(QByteArray, golden);
        AsanaClient client;
        auto out = tasks::run(client.sendTasks(push));
        QVERIFY2(!out.error, qPrintable(thrown(out.error)));
        const auto seen = m_fake.requests("POST", "/v1/integrations/asana/tasks");
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().header("Content-Type"), QString("application/json"));
        // Bodies are compared as parsed objects, so key order is free but every key and value must
        // match.
        QCOMPARE(parse(seen.first().body), parse(golden));
        // The raw byte check makes sure the fallback name never travels under that key.
        QVERIFY(!seen.first().body.contains("fallbackProjectName"));
    }

    void asanaPushResults_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<AsanaTaskPush>("push");
        // The result fields are joined with '|', with "-" standing for no project URL.
        QTest::addColumn<QString>("expected"); // gid | name | url | created | errors | complete
        AsanaTaskPush toProject { "m", "w", QString("p1"), {}, {}, {}, false, "Запасное", { titleOnly("a") } };
        AsanaTaskPush toNew { "m", "w", {}, QString("Новый"), QString("t"), {}, false, "Запасное",
            { titleOnly("a"), titleOnly("b") } };
        AsanaTaskPush noProject { "m", "w", {}, {}, {}, QString("u"), true, "Запасное", { titleOnly("a") } };
        // A projectGid in the reply overrides the push's p1, and the URL is built from it, giving
        // the path segment 42.
        QTest::newRow("reply project wins")
            << QByteArray(R"({"created":[{"gid":"t1"}],"projectGid":"42","projectName":"Проект"})") << toProject
            << "42|Проект|https://app.asana.com/0/42|t1||yes";
        // With no gid or name in the reply, the push's p1 and its fallback name "Запасное" are
        // used.
        QTest::newRow("argument project") << QByteArray(R"({"created":[{"gid":"t1"}]})") << toProject
                                          << "p1|Запасное|https://app.asana.com/0/p1|t1||yes";
        // No project gid is known, so the name comes from the push's newProjectName, and the URL
        // is the first task's permalink. Both created gids are listed in order.
        QTest::newRow("new project unnamed by the reply") << QByteArray(
            "{\"created\":[{\"gid\":\"t1\",\"permalinkUrl\":\"https://app.asana.com/0/9/t1\"},{\"gid\":\"t2\"}]}")
                                                          << toNew << "|Новый|https://app.asana.com/0/9/t1|t1,t2||yes";
        // An empty created list gives no URL and is not complete, even though the reply has no
        // errors.
        QTest::newRow("nothing created, no project")
            << QByteArray(R"({"created":[]})") << noProject << "|Запасное|-|||no";
        // A permalink that is not https, here a file URL and below plain http, is dropped, so the
        // URL stays "-".
        QTest::newRow("task link that is not a web page")
            << QByteArray("{\"created\":[{\"gid\":\"t1\",\"permalinkUrl\":\"file:///etc/passwd\"}]}") << noProject
            << "|Запасное|-|t1||yes";
        QTest::newRow("task link over plain http")
            << QByteArray("{\"created\":[{\"gid\":\"t1\",\"permalinkUrl\":\"http://app.asana.com/0/1/t1\"}]}")
            << noProject << "|Запасное|-|t1||yes";
        // The slash-bearing gid is escaped into one segment (1%2F..%2Fx), so it can't climb the
        // URL path.
        QTest::newRow("project gid with a slash stays one segment")
            << QByteArray(R"({"created":[{"gid":"t1"}],"projectGid":"1/../x"})") << noProject
            << "1/../x|Запасное|https://app.asana.com/0/1%2F..%2Fx|t1||yes";
        // One error at index 1 makes the push incomplete, though t1 was created.
        QTest::newRow("partly failed push is not complete")
            << QByteArray(R"({"created":[{"gid":"t1"}],"errors":[{"index":1,"message":"Нет прав"}]})") << toNew
            << "|Новый|-|t1|1:Нет прав|no";
    }
    void asanaPushResults()
    {
        QFETCH(QByteArray, reply);
        QFETCH(AsanaTaskPush, push);
        QFETCH(QString, expected);
        // resultFromReply is called directly, with no network, so the push argument alone supplies
        // the fallbacks.
        const AsanaSendResult r = AsanaClient::resultFromReply(parse(reply), push);
        QStringList errors;
        for (const AsanaTaskError &e : r.errors)
            errors << QString::number(e.index) + ":" + e.message;
        const QString seen = QStringList { r.projectGid, r.projectName,
            r.projectUrl ? r.projectUrl->toString(QUrl::FullyEncoded) : "-", r.createdGids().join(','),
            errors.join(','), r.isComplete() ? "yes" : "no" }
                                 .join('|');
        QCOMPARE(seen, expected);
    }

    void asanaPushErrors_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        // 403 reauth and 409 not-connected move the client's status, while a 400 no-project code
        // leaves it connected.
        QTest::newRow("expired") << Reply::json(403, R"({"code":"asana_reauth_required","message":"x"})")
                                 << "client: Доступ к Asana истёк — переподключите аккаунт."
                                 << "reauthRequired";
        QTest::newRow("no project") << Reply::json(400, R"({"code":"asana_no_project","message":"x"})")
                                    << "client: Не выбран проект Asana."
                                    << "connected";
        QTest::newRow("not linked") << Reply::json(409, R"({"code":"asana_not_connected","message":"x"})")
                                    << "client: Asana не подключена."
                                    << "disconnected";
        // An unknown code shows the backend's message as the error text.
        QTest::newRow("other code") << Reply::json(500, R"({"code":"http_error","message":"Сбой Asana"})")
                                    << "client: Сбой Asana"
                                    << "connected";
        // Transport and decoding failures never change the status.
        QTest::newRow("no answer") << dropped() << "transport"
                                   << "connected";
        QTest::newRow("reply without created") << Reply::json(200, "{}") << "decoding"
                                               << "connected";
    }
    void asanaPushErrors()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        QFETCH(QString, status);
        AsanaClient client;
        makeConnected(client, "asana");
        m_fake.once("POST", "/v1/integrations/asana/tasks", reply);
        auto out = tasks::run(client.sendTasks({ "m", "w", QString("p"), {}, {}, {}, false, "", { titleOnly("a") } }));
        QCOMPARE(thrown(out.error), error);
        QCOMPARE(stateName(client.status().state), status);
    }

    void asanaRecordChangesOnlyOnceAccepted_data()
    {
        QTest::addColumn<QString>("call"); // autoPush, remember
        QTest::addColumn<bool>("connected");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("after");
        // The statusText shape is copied as it stands; autoPush changes the last field to auto,
        // and remember fills the three fields before it.
        const QString base = "Asana,-,-,-,-,-,manual";
        for (const char *call : { "autoPush", "remember" }) {
            const QString changed
                = QString(call) == "autoPush" ? "Asana,-,-,-,-,-,auto" : "Asana,-,-,w9,p9,Проект 9,manual";
            QTest::addRow("%s accepted", call)
                << call << true << Reply::json(200, "{}") << "connected(" + changed + ")";
            // A refused PATCH leaves the status as it was, so nothing is recorded before the
            // backend accepts.
            QTest::addRow("%s refused", call)
                << call << true << Reply::json(500, R"({"code":"x","message":"y"})") << "connected(" + base + ")";
            // While reauth is required the status stays reauthRequired, but the body check below
            // shows the PATCH is still sent.
            QTest::addRow("%s while reauth", call) << call << false << Reply::json(200, "{}") << "reauthRequired";
        }
    }
    void asanaRecordChangesOnlyOnceAccepted()
    {
        QFETCH(QString, call);
        QFETCH(bool, connected);
        QFETCH(Reply, reply);
        QFETCH(QString, after);
        AsanaClient client;
        fake::FakeIntegrationsBackend::Link l;
        l.connected = connected;
        // A false connected row becomes a link that needs reauth rather than a plain unlinked one.
        l.needsReauth = !connected;
        m_integrations->setLink("asana", l);
        tasks::run(client.fetchStatus());
        m_fake.once("PATCH", "/v1/integrations/asana", reply);
        // The results are ignored; the test judges only the status and the body that was sent.
        if (call == "autoPush")
            tasks::run(client.setAutoPush(true));
        else
            tasks::run(client.rememberProject("w9", "p9", "Проект 9"));
        QCOMPARE(statusText(client.status()), after);
        const QJsonObject sent = lastBody("PATCH", "/v1/integrations/asana");
        const QByteArray autoPushBody = R"({"asanaAutoPush":true})";
        const QByteArray rememberBody
            = R"({"lastWorkspaceGid":"w9","lastProjectGid":"p9","lastProjectName":"Проект 9"})";
        QCOMPARE(sent, parse(call == "autoPush" ? autoPushBody : rememberBody));
    }

    // --- Bitrix24 ---

    void bitrixConnect_data()
    {
        // A Reply with an empty body installs no route, so the backend's default connect handler
        // answers.
        QTest::addColumn<Reply>("reply"); // empty body: the stand-in decides
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("lastError");
        QTest::addColumn<QString>("status");
        // On success the status carries the portal host taken from the webhook URL.
        QTest::newRow("accepted") << Reply() << true << true << ""
                                  << "connected(acme.bitrix24.ru,-,-,-)";
        // A 200 reply with connected false is a refusal, with the client's own text; failures
        // leave the status unknown.
        QTest::newRow("refused by the portal") << Reply::json(200, R"({"connected":false})") << true << false
                                               << "Не удалось подключить Bitrix24. Проверьте URL вебхука."
                                               << "unknown";
        // With an empty message the client supplies its own bad-webhook text; with a message it
        // shows that text.
        QTest::newRow("bad webhook, no message") << Reply::json(400, R"({"code":"bitrix24_bad_webhook","message":""})")
                                                 << true << false << "Неверный URL вебхука Bitrix24."
                                                 << "unknown";
        QTest::newRow("bad webhook with a message")
            << Reply::json(400, R"({"code":"bitrix24_bad_webhook","message":"Портал не найден"})") << true << false
            << "Портал не найден"
            << "unknown";
        // A reauth code during connect only contributes its message and doesn't move the status.
        QTest::newRow("expired code only words")
            << Reply::json(403, R"({"code":"bitrix24_reauth_required","message":"Истёк"})") << true << false << "Истёк"
            << "unknown";
        // Clearing the stored tokens makes connect fail before any request goes out.
        QTest::newRow("signed out") << Reply() << false << false << "Не авторизован"
                                    << "unknown";
        QTest::newRow("connection lost") << dropped() << true << false << "Сервер прервал соединение"
                                         << "unknown";
        QTest::newRow("reply without connected")
            << Reply::json(200, "{}") << true << false << "Не удалось прочитать ответ сервера"
            << "unknown";
    }
    void bitrixConnect()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, signedIn);
        QFETCH(bool, result);
        QFETCH(QString, lastError);
        QFETCH(QString, status);
        // dropped() also has a body, but drop is checked too so a dropped reply always installs
        // its route.
        if (!reply.body.isEmpty() || reply.drop)
            m_fake.once("POST", "/v1/integrations/bitrix24/connect", reply);
        if (!signedIn)
            AuthStore::shared().clear();
        m_integrations->setLink("bitrix24", {});
        Bitrix24Client client;
        const QString url = "https://acme.bitrix24.ru/rest/1/abcdef123456/";
        // connect delivers a bool even on failure, so value is dereferenced directly; the reason
        // lives in lastError.
        auto first = tasks::start(client.connect(url));
        QVERIFY(tasks::waitAll(10000, first));
        QCOMPARE(*first->value, result);
        QCOMPARE(client.lastError().value_or(QString()), lastError);
        QCOMPARE(statusText(client.status()), status);
        if (signedIn) {
            const auto seen = m_fake.requests("POST", "/v1/integrations/bitrix24/connect");
            QCOMPARE(seen.size(), 1);
            // Compared as raw bytes, so the body must be exactly this single key with slashes
            // unescaped.
            const QByteArray golden = "{\"webhookUrl\":\"https://acme.bitrix24.ru/rest/1/abcdef123456/\"}";
            QCOMPARE(seen.first().body, golden);
        }
    }

    void bitrixConnectClearsTheLastErrorFirst()
    {
        Bitrix24Client client;
        // The first refused connect sets lastError.
        m_fake.once("POST", "/v1/integrations/bitrix24/connect", Reply::json(200, R"({"connected":false})"));
        QVERIFY(!*tasks::run(client.connect("https://a.bitrix24.ru/rest/1/x/")).value);
        QVERIFY(client.lastError());
        // The 500 ms delay keeps the second request open long enough to observe lastError while it
        // runs.
        m_fake.once("POST", "/v1/integrations/bitrix24/connect",
            sessiontest::delayed(Reply::json(200, R"({"connected":false})"), 500));
        auto second = tasks::start(client.connect("https://a.bitrix24.ru/rest/1/x/"));
        // lastError is empty straight after start, before any reply, so clearing happens when
        // connect begins.
        QVERIFY(!client.lastError()); // gone while the request runs
        QVERIFY(tasks::waitAll(5000, second));
        QVERIFY(client.lastError());
    }

    void webhookNeverLeaks()
    {
        const QString secret = "s3cr3tT0ken99";
        const QString url = "https://acme.bitrix24.ru/rest/7/" + secret + "/";
        // The backend's message repeats both the full URL and the token, so the client has to
        // scrub them before showing the error.
        m_fake.once("POST", "/v1/integrations/bitrix24/connect",
            json(400,
                { { "code", "bitrix24_bad_webhook" },
                    { "message", "Вебхук " + url + " отклонён, токен " + secret + " неверен" } }));
        LogCapture log;
        Bitrix24Client client;
        QVERIFY(!*tasks::run(client.connect(url)).value);
        QVERIFY(client.lastError());
        QVERIFY2(!client.lastError()->contains(secret), qPrintable(*client.lastError()));
        // The scrubbed message keeps its leading words; only the secret parts go.
        QVERIFY(client.lastError()->startsWith("Вебхук "));
        // A good connect leaves nothing behind either.
        QVERIFY(*tasks::run(client.connect(url)).value);
        QVERIFY(!log.lines().join('\n').contains(secret));
        // Settings are flushed before the file is read. If the file can't be opened, that check is
        // skipped.
        UserDefaults::sync();
        QFile settings(UserDefaults::store().fileName());
        if (settings.open(QIODevice::ReadOnly))
            QVERIFY(!settings.readAll().contains(secret.toUtf8()));
    }

    void bitrixErrorsMapToStatus_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("status");
        // Each failure shape runs against groups, users and tasks, so all three calls share one
        // mapping.
        for (const char *call : { "groups", "users", "tasks" }) {
            QTest::addRow("%s: expired", call)
                << call << Reply::json(403, R"({"code":"bitrix24_reauth_required","message":"x"})")
                << "client: Доступ к Bitrix24 истёк — переподключите портал."
                << "reauthRequired";
            QTest::addRow("%s: not linked", call)
                << call << Reply::json(409, R"({"code":"bitrix24_not_connected","message":"x"})")
                << "client: Bitrix24 не подключён."
                << "disconnected";
            QTest::addRow("%s: other", call)
                << call << Reply::json(502, R"({"code":"bitrix24_error","message":"Портал молчит"})")
                << "client: Портал молчит"
                << "connected";
            QTest::addRow("%s: no answer", call) << call << dropped() << "transport"
                                                 << "connected";
            // A 200 reply missing the expected fields is a decoding failure.
            QTest::addRow("%s: unreadable", call) << call << Reply::json(200, R"({"x":1})") << "decoding"
                                                  << "connected";
        }
    }
    void bitrixErrorsMapToStatus()
    {
        QFETCH(QString, call);
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        QFETCH(QString, status);
        Bitrix24Client client;
        makeConnected(client, "bitrix24");
        const QString path = "/v1/integrations/bitrix24/" + call;
        // The tasks push is POST; the two catalogue reads are GET.
        m_fake.once(call == "tasks" ? "POST" : "GET", path, reply);
        std::exception_ptr failure;
        if (call == "groups")
            failure = tasks::run(client.fetchGroups()).error;
        else if (call == "users")
            failure = tasks::run(client.fetchUsers()).error;
        else
            failure = tasks::run(client.sendTasks({ {}, {}, "1", {}, { titleOnly("a") } })).error;
        QCOMPARE(thrown(failure), error);
        QCOMPARE(stateName(client.status().state), status);
        // These calls report only through their thrown errors; lastError stays empty, as the test
        // requires.
        QVERIFY(!client.lastError());
    }

    void bitrixPushBodies_data()
    {
        QTest::addColumn<BitrixTaskPush>("push");
        QTest::addColumn<QByteArray>("golden");
        // Bitrix bodies omit importance and confidence even when the task has them.
        QTest::newRow("everything")
            << BitrixTaskPush { QString("m1"), QString("11"), "5", QString("Планёрка"), { fullTask() } }
            << QByteArray(
                   R"({"meetingId":"m1","groupId":"11","responsibleId":"5",)"
                   R"("meetingTitle":"Планёрка","tasks":[{"title":"Подготовить отчёт","description":"Квартальный",)"
                   R"("ownerHint":"Анна","dueOn":"2026-03-01","dueHint":"к пятнице","quote":"сделаю отчёт"}]})");
        // responsibleId is always sent, while unset optionals are left out.
        QTest::newRow("only what is required") << BitrixTaskPush { {}, {}, "5", {}, { titleOnly("А") } }
                                               << QByteArray(R"({"responsibleId":"5","tasks":[{"title":"А"}]})");
        // An empty task list is still sent as [].
        QTest::newRow("no tasks") << BitrixTaskPush { {}, {}, "5", {}, {} }
                                  << QByteArray(R"({"responsibleId":"5","tasks":[]})");
    }
    void bitrixPushBodies()
    {
        QFETCH(BitrixTaskPush, push);
        QFETCH(QByteArray, golden);
        Bitrix24Client client;
        auto out = tasks::run(client.sendTasks(push));
        QVERIFY2(!out.error, qPrintable(thrown(out.error)));
        QCOMPARE(lastBody("POST", "/v1/integrations/bitrix24/tasks"), parse(golden));
        // The default route creates one entry per task. With no tasks, nothing created still
        // counts as complete, while 582 shows that one task with nothing created does not.
        QCOMPARE(out.value->created.size(), push.tasks.size());
        QVERIFY(out.value->errors.isEmpty());
        QVERIFY(out.value->isComplete());
    }

    void bitrixPartialPushIsNotComplete()
    {
        Bitrix24Client client;
        // One created id and an error at index 1 make a partly failed push.
        m_fake.once("POST", "/v1/integrations/bitrix24/tasks",
            Reply::json(200, R"({"created":["101"],"errors":[{"index":1,"message":"Нет ответственного"}]})"));
        auto out = tasks::run(client.sendTasks({ {}, {}, "5", {}, { titleOnly("a"), titleOnly("b") } }));
        QVERIFY(out.value);
        QVERIFY(!out.value->isComplete());
        QCOMPARE(out.value->errors.first().message, QString("Нет ответственного"));
        m_fake.once("POST", "/v1/integrations/bitrix24/tasks", Reply::json(200, R"({"created":[]})"));
        out = tasks::run(client.sendTasks({ {}, {}, "5", {}, { titleOnly("a") } }));
        QVERIFY(out.value && !out.value->isComplete());
    }

    // --- Slack ---

    void slackPostBodies_data()
    {
        QTest::addColumn<SlackPost>("post");
        QTest::addColumn<QByteArray>("golden");
        // The positions are meetingId, channelId, channelName, title, summaryText, keyPoints,
        // tasks and metaLine. Slack tasks carry only title, ownerHint, dueOn and dueHint.
        QTest::newRow("everything")
            << SlackPost { QString("m1"), "C1", QString("general"), "Планёрка", QString("Итоги"),
                   { "Первое", "Второе" }, { fullTask() }, QString("12 мин") }
            << QByteArray(
                   R"({"meetingId":"m1","channelId":"C1","channelName":"general",)"
                   R"("title":"Планёрка","summaryText":"Итоги","keyPoints":["Первое","Второе"],"tasks":[{"title":"Подготовить отчёт",)"
                   R"("ownerHint":"Анна","dueOn":"2026-03-01","dueHint":"к пятнице"}],"metaLine":"12 мин"})");
        // An empty summary string is sent, but empty keyPoints and task lists are left out, unlike
        // the Asana and Bitrix pushes, which send tasks as [].
        QTest::newRow("no points, no tasks, empty summary") << SlackPost { {}, "C1", {}, "Т", QString(""), {}, {},
            {} } << QByteArray(R"({"channelId":"C1","title":"Т","summaryText":""})");
        QTest::newRow("title-only task") << SlackPost { {}, "C1", {}, "Т", {}, {}, { titleOnly("А") }, {} }
                                         << QByteArray(R"({"channelId":"C1","title":"Т","tasks":[{"title":"А"}]})");
    }
    void slackPostBodies()
    {
        QFETCH(SlackPost, post);
        QFETCH(QByteArray, golden);
        SlackClient client;
        auto out = tasks::run(client.postMeeting(post));
        QVERIFY2(!out.error, qPrintable(thrown(out.error)));
        const auto seen = m_fake.requests("POST", "/v1/integrations/slack/post");
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().header("Content-Type"), QString("application/json"));
        QCOMPARE(parse(seen.first().body), parse(golden));
        QVERIFY(out.value->ok);
        // The default reply names no channel, so the result falls back to the post's channelName;
        // the first outcome row shows a name in the reply winning.
        QCOMPARE(out.value->channelName, post.channelName); // the reply names none
    }

    void slackPostOutcomes_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("status");
        QTest::newRow("delivered, channel named by the reply")
            << Reply::json(200, R"({"ok":true,"channelId":"C1","ts":"1.2","channelName":"общий"})") << "sent to общий"
            << "connected";
        // ok false is a client error, even with a 200 status.
        QTest::newRow("Slack refused the message") << Reply::json(200, R"({"ok":false,"channelId":"C1","ts":""})")
                                                   << "client: Slack не принял сообщение — оно не отправлено."
                                                   << "connected";
        // An empty ts on a refused post still decodes, but a missing ts does not.
        QTest::newRow("reply without ts") << Reply::json(200, R"({"ok":true,"channelId":"C1"})") << "decoding"
                                          << "connected";
        QTest::newRow("expired") << Reply::json(403, R"({"code":"slack_reauth_required","message":"x"})")
                                 << "client: Доступ к Slack истёк — переподключите аккаунт."
                                 << "reauthRequired";
        QTest::newRow("not linked") << Reply::json(409, R"({"code":"slack_not_connected","message":"x"})")
                                    << "client: Slack не подключён."
                                    << "disconnected";
        QTest::newRow("other") << Reply::json(500, R"({"code":"channel_not_found","message":"Канал не найден"})")
                               << "client: Канал не найден"
                               << "connected";
        QTest::newRow("backend times out mid-send") << dropped() << "transport"
                                                    << "connected";
    }
    void slackPostOutcomes()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, outcome);
        QFETCH(QString, status);
        SlackClient client;
        makeConnected(client, "slack");
        m_fake.once("POST", "/v1/integrations/slack/post", reply);
        // The post has channel C1 and name "general" but no summary, points, tasks or meta line.
        auto out = tasks::run(client.postMeeting({ {}, "C1", QString("general"), "Т", {}, {}, {}, {} }));
        // On success the outcome names the channel, with "?" if none is known.
        QCOMPARE(out.error ? thrown(out.error) : "sent to " + out.value->channelName.value_or("?"), outcome);
        QCOMPARE(stateName(client.status().state), status);
    }

    void slackChannels_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("outcome");
        // The default route lists two channels, and names are joined in reply order.
        QTest::newRow("as the backend lists them") << Reply() << "general,team-private";
        // isMember is a required field; without it the whole list fails decoding.
        QTest::newRow("entry without isMember")
            << Reply::json(200, R"({"channels":[{"id":"C1","name":"a","isPrivate":false}]})") << "decoding";
        QTest::newRow("not linked") << Reply::json(409, R"({"code":"slack_not_connected","message":"x"})")
                                    << "client: Slack не подключён.";
    }
    void slackChannels()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, outcome);
        SlackClient client;
        // Rows here never drop, so an empty body alone means use the default route.
        if (!reply.body.isEmpty())
            m_fake.once("GET", "/v1/integrations/slack/channels", reply);
        auto out = tasks::run(client.fetchChannels());
        QStringList names;
        if (out.value)
            for (const SlackChannel &c : *out.value)
                names << c.name;
        QCOMPARE(out.error ? thrown(out.error) : names.join(','), outcome);
    }

    void slackRemembersTheChannelOnlyWhileLinked()
    {
        SlackClient client;
        // Before any status fetch the client doesn't know it is linked, so the remembered channel
        // changes nothing.
        client.rememberChannel("C9", QString("новости"));
        QCOMPARE(statusText(client.status()), QString("unknown"));
        // The link is connected, doesn't need reauth, and carries a team name and a stored channel
        // name.
        m_integrations->setLink(
            "slack", { true, false, QJsonObject { { "teamName", "Команда" }, { "lastChannelName", "old" } } });
        tasks::run(client.fetchStatus());
        // With no name given, the remembered id C9 replaces the channel and the name shows "-"
        // instead of the stored "old".
        client.rememberChannel("C9", std::nullopt);
        QCOMPARE(statusText(client.status()), QString("connected(Команда,C9,-)"));
    }
};

// Generates the test entry point for this class. The moc include that follows is needed because
// Q_OBJECT is declared in this .cpp file.
TALVONA_TEST_MAIN(IntegrationPushesTest)
#include "IntegrationPushesTest.moc"
