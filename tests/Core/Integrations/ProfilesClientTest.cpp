// Destination profiles against the stand-in backend: order, the derived
// choices, list/create/update/delete, the selection kept on this computer,
// and profile ids that must not steer the request.
#include "Core/Integrations/ProfilesClient.h"
#include "../Session/SessionTestSupport.h"
#include "FakeIntegrationsBackend.h"
#include "LogCapture.h"
#include "Storage/Settings/UserDefaults.h"

#include <QJsonArray>
#include <QSignalSpy>

using fake::Reply;

Q_DECLARE_METATYPE(fake::Reply)

namespace {

// Holds every field the client requires, including asanaProjectMode; a profile lacking it makes
// the whole reply rejected, as the failure rows show.
QJsonObject profile(const QString &id, qint64 sortOrder, bool isDefault = false)
{
    return { { "id", id }, { "name", "Профиль " + id }, { "isDefault", isDefault }, { "sortOrder", sortOrder },
        { "storageMode", "LOCAL" }, { "asanaAutoPush", false }, { "asanaProjectMode", "EXISTING" } };
}

// Joins ids in the order the client holds them; an empty list gives "".
QString ids(const QList<MeetingProfile> &list)
{
    QStringList out;
    for (const MeetingProfile &p : list)
        out << p.id;
    return out.join(',');
}

// Compares request bodies by content rather than by byte layout.
QJsonObject parse(const QByteArray &b) { return QJsonDocument::fromJson(b).object(); }

} // namespace

class ProfilesClientTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    // Recreated in every init, after resetRoutes, so the routes it installs on m_fake start fresh
    // for each case.
    std::unique_ptr<fake::FakeIntegrationsBackend> m_backend;

    // Requests are cleared after the profiles are set, so counts in a test cover only what that
    // test caused.
    void serve(const QJsonArray &profiles)
    {
        m_backend->setProfiles(profiles);
        m_fake.clearRequests();
    }

private Q_SLOTS:
    void initTestCase() { sessiontest::setUp(m_fake); }

    // Signing in makes fetch reach the network, and removing the persisted selection keeps one
    // test's choice from leaking into the next.
    void init()
    {
        m_fake.resetRoutes();
        m_fake.clearRequests();
        m_backend = std::make_unique<fake::FakeIntegrationsBackend>(m_fake);
        AuthStore::shared().save("access", "refresh");
        UserDefaults::remove("selectedProfileId");
    }

    void listOrderAndDerivedChoices_data()
    {
        QTest::addColumn<QJsonArray>("reply");
        QTest::addColumn<QString>("selected"); // empty: none
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("defaultProfile");
        QTest::addColumn<QString>("effective");
        QTest::addColumn<QString>("shown");
        // A has sortOrder 2, B has 1 and is the default, C has 1, so the order is B, C, A: the
        // default leads, then ascending sortOrder.
        const QJsonArray abc { profile("A", 2), profile("B", 1, true), profile("C", 1) };
        QTest::newRow("default first, then sortOrder, ties kept") << abc << "A"
                                                                  << "B,C,A"
                                                                  << "B"
                                                                  << "A"
                                                                  << "A";
        QTest::newRow("no selection") << abc << ""
                                      << "B,C,A"
                                      << "B"
                                      << ""
                                      << "B";
        // Z matches no profile, so there is no effective id, and the shown profile falls back to
        // the default B.
        QTest::newRow("selection not in the list") << abc << "Z"
                                                   << "B,C,A"
                                                   << "B"
                                                   << ""
                                                   << "B";
        // No profile is marked default, yet B comes out as the default: with sortOrder -1 it sorts
        // first, and the first profile in order is taken. A and C tie at 0 and keep their reply
        // order.
        QTest::newRow("negative sortOrder first")
            << QJsonArray { profile("A", 0), profile("B", -1), profile("C", 0) } << ""
            << "B,A,C"
            << "B"
            << ""
            << "B";
        // Both profiles are defaults, so sortOrder breaks the tie: B (1) leads A (5) and becomes
        // the default.
        QTest::newRow("two defaults") << QJsonArray { profile("A", 5, true), profile("B", 1, true) } << "A"
                                      << "B,A"
                                      << "B"
                                      << "A"
                                      << "A";
        // With an empty list, the selection A is still set but yields no effective or shown
        // profile.
        QTest::newRow("empty") << QJsonArray() << "A"
                               << ""
                               << ""
                               << ""
                               << "";
    }
    void listOrderAndDerivedChoices()
    {
        QFETCH(QJsonArray, reply);
        QFETCH(QString, selected);
        QFETCH(QString, order);
        QFETCH(QString, defaultProfile);
        QFETCH(QString, effective);
        QFETCH(QString, shown);
        serve(reply);
        ProfilesClient client;
        // An empty column means no selection at all, not an empty id.
        client.setSelectedProfileId(selected.isEmpty() ? std::nullopt : std::optional(selected));
        tasks::run(client.fetch());
        QCOMPARE(ids(client.profiles()), order);
        QCOMPARE(client.defaultProfile() ? client.defaultProfile()->id : QString(), defaultProfile);
        QCOMPARE(client.effectiveProfileId().value_or(QString()), effective);
        QCOMPARE(client.selectedOrDefault() ? client.selectedOrDefault()->id : QString(), shown);
    }

    void fetchKeepsTheListOnFailure_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("after");
        // Every row except the last is rejected as a whole, so the earlier list "A" stays.
        QTest::newRow("server failure") << Reply::json(500, R"({"code":"x","message":"y"})") << "A";
        QTest::newRow("profile without asanaProjectMode") << Reply::json(200,
            R"({"profiles":[{"id":"N","name":"n","isDefault":false,"sortOrder":0,)"
            R"("storageMode":"LOCAL","asanaAutoPush":false}]})")
                                                          << "A";
        QTest::newRow("asanaProjectMode null") << Reply::json(200,
            R"({"profiles":[{"id":"N","name":"n","isDefault":false,"sortOrder":0,)"
            R"("storageMode":"LOCAL","asanaAutoPush":false,"asanaProjectMode":null}]})")
                                               << "A";
        QTest::newRow("half a connection summary")
            << Reply::json(200, R"({"profiles":[],"asana":{"connected":true}})") << "A";
        // Null optional fields are accepted, so this reply replaces the list with N.
        QTest::newRow("optional fields null") << Reply::json(200,
            R"({"profiles":[{"id":"N","name":"n","isDefault":false,"sortOrder":0,)"
            R"("storageMode":"DRIVE","asanaAutoPush":false,"asanaProjectMode":"EXISTING",)"
            R"("driveFolderId":null}],"drive":{"connected":true,"needsReauth":false}})")
                                              << "N";
    }
    void fetchKeepsTheListOnFailure()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, after);
        // The first fetch fills the list, so the second fetch starts with something already shown.
        serve({ profile("A", 0, true) });
        ProfilesClient client;
        tasks::run(client.fetch());
        // The spy is created after the first fetch, so it counts only changes made by the failing
        // fetch.
        QSignalSpy loading(&client, &ProfilesClient::loadingChanged);
        // once overrides only the next GET; any later request falls through to the backend's
        // normal route.
        m_fake.once("GET", "/v1/profiles", reply);
        tasks::run(client.fetch());
        QCOMPARE(ids(client.profiles()), after);
        QCOMPARE(loading.count(), 0); // a list was shown: no loading state
        QVERIFY(!client.isLoading());
    }

    // A fresh client has an empty list, so even a failing fetch turns loading on and then off
    // again: two changes.
    void loadingOnlyForAnEmptyList()
    {
        serve({ profile("A", 0) });
        ProfilesClient client;
        QSignalSpy loading(&client, &ProfilesClient::loadingChanged);
        m_fake.once("GET", "/v1/profiles", Reply::json(503, R"({"code":"x","message":"y"})"));
        tasks::run(client.fetch());
        QCOMPARE(loading.count(), 2);
        QVERIFY(!client.isLoading());
    }

    void signedOutEmptiesWithoutAsking()
    {
        serve({ profile("A", 0, true) });
        ProfilesClient client;
        client.setSelectedProfileId(QString("A"));
        tasks::run(client.fetch());
        QCOMPARE(client.effectiveProfileId(), QString("A"));
        // Cleared here so the zero count below covers only the signed-out fetch.
        m_fake.clearRequests();
        AuthStore::shared().clear();
        tasks::run(client.fetch());
        QVERIFY(client.profiles().isEmpty());
        QVERIFY(!client.defaultProfileId());
        QVERIFY(!client.effectiveProfileId());
        QVERIFY(!client.selectedOrDefault());
        // The list empties, but the selection stays in memory and in UserDefaults, so it applies
        // again once a list that holds A is fetched.
        QCOMPARE(client.selectedProfileId(), QString("A"));
        QCOMPARE(UserDefaults::stringValue("selectedProfileId"), QString("A"));
        QCOMPARE(m_fake.requests().size(), 0);
    }

    // The selection is stored in UserDefaults, so a new client reads back what an earlier one set.
    void selectionIsKeptOnThisComputer()
    {
        {
            ProfilesClient client;
            QVERIFY(!client.selectedProfileId());
            client.setSelectedProfileId(QString("p-7"));
        }
        ProfilesClient again;
        QCOMPARE(again.selectedProfileId(), QString("p-7"));
        // The provider follows the shared client, whose list is still empty, so p-7 cannot be
        // effective.
        QCOMPARE(ProfilesClient::effectiveProfileIdProvider()(), std::nullopt); // not in any list yet
        // Both a nullopt and an empty string remove the stored key rather than storing a blank
        // value.
        again.setSelectedProfileId(std::nullopt);
        QVERIFY(!UserDefaults::contains("selectedProfileId"));
        QVERIFY(!ProfilesClient().selectedProfileId());
        again.setSelectedProfileId(QString());
        QVERIFY(!UserDefaults::contains("selectedProfileId"));
    }

    void sharedProviderFollowsTheSharedClient()
    {
        serve({ profile("A", 0), profile("B", 1) });
        // Captured before any change, yet every later call reflects the shared client's current
        // selection and list.
        const auto provider = ProfilesClient::effectiveProfileIdProvider();
        ProfilesClient::shared().setSelectedProfileId(QString("B"));
        QCOMPARE(provider(), std::nullopt);
        tasks::run(ProfilesClient::shared().fetch());
        QCOMPARE(provider(), QString("B"));
        ProfilesClient::shared().setSelectedProfileId(QString("gone"));
        QCOMPARE(provider(), std::nullopt);
        // Resets the shared client's selection so the choice does not carry into later cases.
        ProfilesClient::shared().setSelectedProfileId(std::nullopt);
    }

    void createUpdateDelete()
    {
        serve({});
        ProfilesClient client;
        // The name is sent untrimmed, with its spaces kept, and a successful create adds the
        // profile to the list.
        QVERIFY(*tasks::run(client.create("  Клиенты  ")).value);
        QCOMPARE(parse(m_fake.requests("POST", "/v1/profiles").first().body), parse(R"({"name":"  Клиенты  "})"));
        QCOMPARE(client.profiles().size(), 1);
        const QString first = client.profiles().first().id;
        QVERIFY(*tasks::run(client.create("Второй")).value);
        // The second created profile is read from index 1 of the list.
        const QString second = ids(client.profiles()).section(',', 1, 1);

        ProfilePatch makeDefault;
        makeDefault.isDefault = true;
        // The PATCH body carries only the fields set in the patch, here just isDefault.
        tasks::run(client.update(second, makeDefault));
        const auto patch = m_fake.requests("PATCH", "/v1/profiles/*");
        QCOMPARE(patch.size(), 1);
        QCOMPARE(patch.first().path, "/v1/profiles/" + second);
        QCOMPARE(patch.first().body, QByteArray(R"({"isDefault":true})"));
        QCOMPARE(ids(client.profiles()), second + "," + first); // the new default leads

        // An empty patch is still sent, as "{}".
        tasks::run(client.update(first, ProfilePatch {}));
        QCOMPARE(m_fake.requests("PATCH", "/v1/profiles/*").last().body, QByteArray("{}"));

        // Removing the selected profile leaves the selection in place, but it is no longer
        // effective, so the shown profile falls back to the remaining first one.
        client.setSelectedProfileId(second);
        tasks::run(client.remove(second));
        QCOMPARE(m_fake.requests("DELETE", "/v1/profiles/*").first().path, "/v1/profiles/" + second);
        QCOMPARE(ids(client.profiles()), first);
        QCOMPARE(client.selectedProfileId(), second); // never cleared by the client
        QVERIFY(!client.effectiveProfileId());
        QCOMPARE(client.selectedOrDefault()->id, first);
    }

    void failuresLogAndRefetch_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("logLine");
        // On failure the log line is "profile_<operation>_failed: " followed by the server's
        // message, or by the client's own message when a 201 reply lacks profile fields.
        QTest::newRow("create refused") << "create" << Reply::json(400, R"({"code":"x","message":"Имя занято"})")
                                        << "profile_create_failed: Имя занято";
        QTest::newRow("create reply not a profile") << "create" << Reply::json(201, R"({"id":"p"})")
                                                    << "profile_create_failed: Не удалось прочитать ответ сервера";
        QTest::newRow("update refused") << "update"
                                        << Reply::json(404, R"({"code":"not_found","message":"Нет такого"})")
                                        << "profile_update_failed: Нет такого";
        QTest::newRow("delete refused") << "delete" << Reply::json(409, R"({"code":"x","message":"Профиль занят"})")
                                        << "profile_delete_failed: Профиль занят";
    }
    void failuresLogAndRefetch()
    {
        QFETCH(QString, call);
        QFETCH(Reply, reply);
        QFETCH(QString, logLine);
        serve({ profile("A", 0, true) });
        ProfilesClient client;
        LogCapture log;
        if (call == "create") {
            m_fake.once("POST", "/v1/profiles", reply);
            // create resolves to false when the server refuses or the reply cannot be read.
            QVERIFY(!*tasks::run(client.create("X")).value);
        } else if (call == "update") {
            m_fake.once("PATCH", "/v1/profiles/*", reply);
            ProfilePatch p;
            p.name = QString("Y");
            tasks::run(client.update("A", p));
        } else {
            m_fake.once("DELETE", "/v1/profiles/*", reply);
            tasks::run(client.remove("A"));
        }
        const QStringList lines = log.linesStartingWith("profile_");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(logLine), qPrintable(lines.first()));
        // The list is asked for again: what the backend holds is what is shown.
        QCOMPARE(m_fake.count("GET", "/v1/profiles"), 1);
        // The refetch goes to the normal route, so the list is back to "A".
        QCOMPARE(ids(client.profiles()), QString("A"));
    }

    // Ids that cannot form a single path segment (slash, backslash, "?", "..", empty) are refused
    // before any request is made. Others are encoded so the backend decodes them back unchanged.
    void profileIdsCannotSteerTheRequest_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path"); // as the backend decoded it; empty: nothing sent
        QTest::newRow("plain") << "p-1"
                               << "/v1/profiles/p-1";
        QTest::newRow("hash") << "a#b"
                              << "/v1/profiles/a#b";
        QTest::newRow("ampersand and equals") << "a&b=c"
                                              << "/v1/profiles/a&b=c";
        // "a%2Fb" arrives as the literal text, so the percent sign itself was encoded rather than
        // read as an encoded slash.
        QTest::newRow("percent") << "a%2Fb"
                                 << "/v1/profiles/a%2Fb";
        QTest::newRow("blank") << "a b"
                               << "/v1/profiles/a b";
        QTest::newRow("slash") << "a/b"
                               << "";
        QTest::newRow("climbing") << "../auth/me"
                                  << "";
        QTest::newRow("question mark") << "a?x=1"
                                       << "";
        QTest::newRow("dot-dot") << ".."
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("backslash") << "a\\b"
                                   << "";
    }
    void profileIdsCannotSteerTheRequest()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        // The served list holds the id (or "x" when the id is empty), so a refusal comes from the
        // id's form, not from its absence.
        serve({ profile(id.isEmpty() ? "x" : id, 0) });
        ProfilesClient client;
        LogCapture log;
        ProfilePatch patch;
        patch.name = QString("n");
        tasks::run(client.update(id, patch));
        tasks::run(client.remove(id));
        const auto patches = m_fake.requests("PATCH", "/v1/profiles/*");
        const auto deletes = m_fake.requests("DELETE", "/v1/profiles/*");
        if (path.isEmpty()) {
            // Nothing was sent, and each refused call logged exactly one failure line.
            QCOMPARE(patches.size() + deletes.size(), 0);
            QCOMPARE(log.linesStartingWith("profile_update_failed: ").size(), 1);
            QCOMPARE(log.linesStartingWith("profile_delete_failed: ").size(), 1);
        } else {
            QCOMPARE(patches.size(), 1);
            QCOMPARE(deletes.size(), 1);
            QCOMPARE(patches.first().path, path);
            QCOMPARE(deletes.first().path, path);
            // The query stays empty, so "?", "&" and "=" in an id never become query parameters.
            QVERIFY(patches.first().query.isEmpty());
        }
        // Every other request went to the list only.
        for (const auto &r : m_fake.requests())
            QVERIFY2(r.path.startsWith("/v1/profiles"), qPrintable(r.path));
        // Two list fetches are made, one after update and one after remove, whether each call was
        // sent or refused.
        QCOMPARE(m_fake.count("GET", "/v1/profiles"), 2);
    }
};

TALVONA_TEST_MAIN(ProfilesClientTest)
#include "ProfilesClientTest.moc"
