// The Asana send sheet against the stand-in backend: which workspace and
// project come first, what each destination sends, loads and sends that fail,
// a push that left tasks uncreated, replies for a workspace the user left, and
// how the sheet looks in both appearances.
#include "Features/Meetings/Send/AsanaSendSheet.h"
#include "../../Core/Session/SessionTestSupport.h"
#include "FakeIntegrationsBackend.h"
#include "FakeSystemAppearance.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QUrlQuery>

using fake::Reply;

namespace {

// Drives AsanaSendSheet only through its public choosers, setters and send() while a fake backend
// serves workspaces, projects, teams, users and task pushes. It then checks the sheet's own state
// and the JSON bodies the backend recorded. init gives every test fresh routes, cleared requests,
// a new integrations backend, saved tokens and the light look. A test links Asana, often runs
// fetchStatus on an AsanaClient, and builds the sheet from inputs that count its three callbacks
// into a Counts. It shows the sheet and waits in loaded before acting. Rows from the _data methods
// feed most tests.
MeetingTask task(const QString &title, std::optional<QString> confidence = std::nullopt)
{
    return MeetingTask(title, QString("описание"), QString("Анна"), QString("2026-02-01"), QString("к пятнице"),
        QString("high"), confidence, QString("цитата"));
}

// Builds a compact {"teams":[...]} reply with gids team-1 to team-n. For example, teams(2) gives
// team-1 "Команда 1" and team-2 "Команда 2". teams(0) gives an empty list, which is how the tests
// hide the team row.
QByteArray teams(int n)
{
    QJsonArray list;
    for (int i = 1; i <= n; ++i)
        list.append(QJsonObject { { "gid", QString("team-%1").arg(i) }, { "name", QString("Команда %1").arg(i) } });
    return QJsonDocument(QJsonObject { { "teams", list } }).toJson(QJsonDocument::Compact);
}

// Counts how often each sheet callback ran. inputs wires them in the order sent, closed, partly,
// so a test can tell a full send from a close and from a partial push.
struct Counts
{
    int sent = 0;
    int closed = 0;
    int partly = 0;
    // Holds the last result handed to the send callback. It stays empty until then, so tests read
    // it only after checking that sent is 1.
    std::optional<AsanaSendResult> result;
};

} // namespace

// Keeps one fake HTTP backend for the whole run, plus per-test state rebuilt in init and the
// installed appearance that tests switch between light and dark.
class AsanaSendSheetTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    // Rebuilt in every init on top of m_fake after its routes and requests are cleared, so links
    // and recorded pushes are tied to a single test.
    std::unique_ptr<fake::FakeIntegrationsBackend> m_backend;
    // Not owned here: ownership passes to SystemAppearance::install in initTestCase, and this
    // pointer is kept only to call setDark.
    FakeSystemAppearance *m_appearance = nullptr;

    // Marks the asana link connected and sets the reauth flag. asanaUserGid is inserted after the
    // extras, so it overrides any such key in extra. That gid, w1-users-2, is why "Мои задачи"
    // resolves to "users 2 (w1)" only while w1 is the chosen workspace.
    void linkAsana(const QJsonObject &extra, bool needsReauth = false)
    {
        fake::FakeIntegrationsBackend::Link l;
        l.connected = true;
        l.needsReauth = needsReauth;
        l.statusExtra = extra;
        l.statusExtra.insert("asanaUserGid", "w1-users-2");
        m_backend->setLink("asana", l);
    }

    // The callbacks capture the raw Counts pointer, so the Counts must outlive the sheet and any
    // push still running. pushOutlivesAClosedSheet relies on this when it deletes the sheet
    // mid-push. The meeting id is always "m-1", which is why every push body carries it.
    static AsanaSendSheet::Inputs inputs(QList<MeetingTask> tasks, Counts *c)
    {
        return { "m-1", std::move(tasks),
            [c](const AsanaSendResult &r) {
                ++c->sent;
                c->result = r;
            },
            [c] { ++c->closed; }, [c](const AsanaSendResult &) { ++c->partly; } };
    }

    // Processes events for up to 5 seconds until neither the workspaces nor the lists are loading.
    // On timeout it returns false, so the caller's QVERIFY fails instead of the test hanging.
    static bool loaded(AsanaSendSheet &sheet)
    {
        return QTest::qWaitFor([&] { return !sheet.isLoadingWorkspaces() && !sheet.isLoadingLists(); }, 5000);
    }

    // Gathers the exact texts of labels visible relative to the sheet, so labels in hidden rows
    // drop out. contains() on the result therefore matches only whole label texts.
    static QStringList visibleTexts(QWidget &w)
    {
        QStringList out;
        for (QLabel *l : w.findChildren<QLabel *>()) {
            if (l->isVisibleTo(&w))
                out << l->text();
        }
        return out;
    }

private Q_SLOTS:
    // Runs once: installs the light fake appearance before session setup and keeps a pointer so
    // each test can switch it.
    void initTestCase()
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(false);
        m_appearance = appearance.get();
        SystemAppearance::install(std::move(appearance));
        sessiontest::setUp(m_fake);
    }

    // Clears routes and requests before building the new backend so nothing from the previous test
    // answers or gets counted. It also saves tokens for the session and returns to light, since an
    // appearance test may have left dark on.
    void init()
    {
        m_fake.resetRoutes();
        m_fake.clearRequests();
        m_backend = std::make_unique<fake::FakeIntegrationsBackend>(m_fake);
        AuthStore::shared().save("access", "refresh");
        m_appearance->setDark(false);
    }

    // Rows pair remembered gids with what the sheet should preselect. A listed workspace and
    // project are kept. An unknown workspace falls back to w1 with no project, and an unknown
    // project keeps w2 but leaves the project empty. A link needing reauth ignores the remembered
    // pair and falls back to w1.
    void lastWorkspaceAndProjectComeFirst_data()
    {
        QTest::addColumn<QString>("lastWorkspace");
        QTest::addColumn<QString>("lastProject");
        QTest::addColumn<bool>("reauth");
        QTest::addColumn<QString>("workspace");
        QTest::addColumn<QString>("project");
        QTest::newRow("both listed") << "w2"
                                     << "w2-projects-2" << false << "w2"
                                     << "w2-projects-2";
        QTest::newRow("workspace gone") << "w9"
                                        << "w9-projects-1" << false << "w1"
                                        << "";
        QTest::newRow("project gone") << "w2"
                                      << "w2-projects-7" << false << "w2"
                                      << "";
        QTest::newRow("link needs a new consent") << "w2"
                                                  << "w2-projects-2" << true << "w1"
                                                  << "";
    }
    void lastWorkspaceAndProjectComeFirst()
    {
        QFETCH(QString, lastWorkspace);
        QFETCH(QString, lastProject);
        QFETCH(bool, reauth);
        QFETCH(QString, workspace);
        QFETCH(QString, project);
        linkAsana({ { "lastWorkspaceGid", lastWorkspace }, { "lastProjectGid", lastProject } }, reauth);
        AsanaClient client;
        // The status is fetched before the sheet exists, so the remembered gids and the user gid
        // are already in the client when the sheet reads them.
        tasks::run(client.fetchStatus());
        Counts c;
        AsanaSendSheet sheet(inputs({ task("A") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        QCOMPARE(sheet.selectedWorkspace(), workspace);
        QCOMPARE(sheet.selectedProject().value_or(QString()), project);
        // The default destination needs a project, so whether sending is allowed follows directly
        // from whether one was preselected.
        QCOMPARE(sheet.canSend(), !project.isEmpty());
        // The title counts the tasks: one task gives "1 задачу".
        QCOMPARE(sheet.titleText(), QString("Отправить 1 задачу в Asana"));
        // Not connected: "Мои задачи" picks nobody by itself.
        sheet.chooseDest(AsanaSendSheet::SendDest::myTasks);
        // An assignee appears only when w1 is selected and no reauth is pending, because the
        // linked user gid w1-users-2 exists only in w1's user list.
        QCOMPARE(sheet.selectedAssignee().has_value(), !reauth && workspace == "w1");
    }

    // Expected bodies leave out the three fields the test takes off first. The new-project name "
    // Релиз\t" must arrive trimmed to "Релиз". "My tasks" sends noProject, the team and the linked
    // user, and it is the only row that does not PATCH the remembered choice.
    void eachDestinationSendsItsOwnFields_data()
    {
        QTest::addColumn<int>("dest");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("buttonTitle");
        QTest::addColumn<QJsonObject>("expected"); // the body without meetingId, workspaceGid and tasks
        QTest::addColumn<QString>("projectName");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("existing project")
            << int(AsanaSendSheet::SendDest::existing) << ""
            << "Отправить" << QJsonObject { { "projectGid", "w1-projects-1" }, { "teamGid", "team-1" } }
            << "projects 1 (w1)" << true;
        QTest::newRow("new project, trimmed")
            << int(AsanaSendSheet::SendDest::newProject) << "  Релиз\t"
            << "Создать и отправить" << QJsonObject { { "newProjectName", "Релиз" }, { "teamGid", "team-1" } }
            << "Релиз" << true;
        QTest::newRow("my tasks") << int(AsanaSendSheet::SendDest::myTasks) << ""
                                  << "Отправить"
                                  << QJsonObject { { "noProject", true }, { "teamGid", "team-1" },
                                         { "assigneeGid", "w1-users-2" } }
                                  << "Мои задачи · users 2 (w1)" << false;
    }
    void eachDestinationSendsItsOwnFields()
    {
        QFETCH(int, dest);
        QFETCH(QString, name);
        QFETCH(QString, buttonTitle);
        QFETCH(QJsonObject, expected);
        QFETCH(QString, projectName);
        QFETCH(bool, remembered);
        linkAsana({});
        AsanaClient client;
        tasks::run(client.fetchStatus());
        // A single team makes the sheet pick it without being asked, which is why teamGid is
        // team-1 in every expected body.
        m_fake.on("GET", "/v1/integrations/asana/teams", Reply::json(200, teams(1)));
        Counts c;
        AsanaSendSheet sheet(inputs({ task("A"), task("B", QString("low")), task("C") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        QCOMPARE(sheet.selectedTeam(), QString("team-1")); // the only team is chosen by itself
        // A project is chosen before the destination for every row. The bodies show that only the
        // existing destination sends it, and the name set next only matters for a new project.
        sheet.chooseProject(QString("w1-projects-1"));
        sheet.chooseDest(AsanaSendSheet::SendDest(dest));
        sheet.setNewProjectName(name);
        QCOMPARE(sheet.sendTitle(), buttonTitle);
        QVERIFY(sheet.canSend());
        sheet.send();
        // While the push runs, the button shows progress and canSend is false, so a second click
        // cannot send twice.
        QCOMPARE(sheet.sendTitle(), QString("Отправляем…"));
        QVERIFY(!sheet.canSend());
        QTRY_COMPARE_WITH_TIMEOUT(c.closed, 1, 5000);
        QCOMPARE(c.sent, 1);
        QCOMPARE(c.result->projectName, projectName);

        const auto pushes = m_backend->asanaPushes();
        QCOMPARE(pushes.size(), 1);
        // take removes meetingId, workspaceGid and tasks, so the final comparison fails on any
        // extra or missing key in what is left.
        QJsonObject body = pushes.first();
        QCOMPARE(body.take("meetingId").toString(), QString("m-1"));
        QCOMPARE(body.take("workspaceGid").toString(), QString("w1"));
        const QJsonArray sent = body.take("tasks").toArray();
        QCOMPARE(sent.size(), 2); // the possible task B stayed unticked
        QCOMPARE(sent[0].toObject().value("title").toString(), QString("A"));
        QCOMPARE(sent[1].toObject().value("title").toString(), QString("C"));
        QCOMPARE(body, expected);
        // Counts the PATCH that remembers the destination: one for a project, none for "my tasks".
        QCOMPARE(m_fake.count("PATCH", "/v1/integrations/asana"), remembered ? 1 : 0);
    }

    // A new project needs a non-blank name, and a team only when teams exist. With none listed,
    // the team row is hidden and a name is enough. A spaces-only name fails after trimming. Two
    // teams need an explicit choice, while one is picked by itself.
    void newProjectNeedsANameAndATeam_data()
    {
        QTest::addColumn<int>("teamCount");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("teamRow");
        QTest::addColumn<bool>("canSend");
        QTest::newRow("no teams, a name") << 0 << "Релиз" << false << true;
        QTest::newRow("no teams, spaces only") << 0 << " \t " << false << false;
        QTest::newRow("two teams, none chosen") << 2 << "Релиз" << true << false;
        QTest::newRow("one team, chosen by itself") << 1 << "Релиз" << true << true;
    }
    void newProjectNeedsANameAndATeam()
    {
        QFETCH(int, teamCount);
        QFETCH(QString, name);
        QFETCH(bool, teamRow);
        QFETCH(bool, canSend);
        linkAsana({});
        AsanaClient client;
        m_fake.on("GET", "/v1/integrations/asana/teams", Reply::json(200, teams(teamCount)));
        Counts c;
        AsanaSendSheet sheet(inputs({ task("A") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        sheet.chooseDest(AsanaSendSheet::SendDest::newProject);
        sheet.setNewProjectName(name);
        QCOMPARE(sheet.canSend(), canSend);
        // For a new project, the "Название" row replaces the "Проект" row, and the team row shows
        // only when teams were listed.
        QCOMPARE(visibleTexts(sheet).contains("Команда"), teamRow);
        QVERIFY(visibleTexts(sheet).contains("Название"));
        QVERIFY(!visibleTexts(sheet).contains("Проект"));
    }

    // A failure of workspaces or projects shows the backend's message. Only the workspaces failure
    // also shows the empty-account text. Failed team or user loads leave no error line.
    void failedLoads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("emptyText");
        QTest::newRow("workspaces") << "/v1/integrations/asana/workspaces"
                                    << "Asana не отвечает" << true;
        QTest::newRow("projects") << "/v1/integrations/asana/projects"
                                  << "Asana не отвечает" << false;
        QTest::newRow("teams, silently") << "/v1/integrations/asana/teams"
                                         << "" << false;
        QTest::newRow("users, silently") << "/v1/integrations/asana/users"
                                         << "" << false;
    }
    void failedLoads()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        QFETCH(bool, emptyText);
        linkAsana({});
        AsanaClient client;
        // The 502 body's message is what the sheet is expected to surface as its error text.
        m_fake.on("GET", path, Reply::json(502, R"({"code":"asana_error","message":"Asana не отвечает"})"));
        Counts c;
        AsanaSendSheet sheet(inputs({ task("A") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        // value_or maps "no error" to an empty string, so the silent rows compare against "".
        QCOMPARE(sheet.error().value_or(QString()), error);
        QCOMPARE(visibleTexts(sheet).contains("Не нашли рабочих пространств в вашем аккаунте Asana."), emptyText);
        // With users unavailable, "my tasks" has no assignee and must refuse to send.
        if (path.endsWith("users")) {
            sheet.chooseDest(AsanaSendSheet::SendDest::myTasks);
            QVERIFY(!sheet.canSend()); // nobody to send to
        }
        // With teams unavailable, a named new project may still be sent without a team.
        if (path.endsWith("teams")) {
            sheet.chooseDest(AsanaSendSheet::SendDest::newProject);
            sheet.setNewProjectName("Релиз");
            QVERIFY(sheet.canSend()); // then without a team
        }
    }

    // Each row gives a push reply and what must remain afterwards. For "one of two failed", error
    // index 1 means task C failed: only C stays ticked and the partial callback fires once. "none
    // created" quotes only the first error. For "fewer created, no reason given", no index says
    // which task failed, so both stay ticked while partly is still 1.
    void refusedPushKeepsTheSheetOpen_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("stillTicked");
        QTest::addColumn<int>("partly");
        QTest::newRow("access expired") << Reply::json(403, R"({"code":"asana_reauth_required","message":"x"})")
                                        << "Доступ к Asana истёк — переподключите аккаунт." << QStringList { "A", "C" }
                                        << 0;
        QTest::newRow("no project") << Reply::json(400, R"({"code":"asana_no_project","message":"x"})")
                                    << "Не выбран проект Asana." << QStringList { "A", "C" } << 0;
        QTest::newRow("backend message") << Reply::json(500, R"({"code":"x","message":"Сбой Asana"})") << "Сбой Asana"
                                         << QStringList { "A", "C" } << 0;
        QTest::newRow("one of two failed")
            << Reply::json(200, R"({"created":[{"gid":"t1"}],"errors":[{"index":1,"message":"Нет прав"}]})")
            << "Создано задач в Asana: 1 из 2. Остальные не созданы: Нет прав" << QStringList { "C" } << 1;
        QTest::newRow("none created") << Reply::json(
            200, R"({"created":[],"errors":[{"index":0,"message":"Лимит"},{"index":1,"message":"x"}]})")
                                      << "Не удалось создать задачи в Asana: Лимит" << QStringList { "A", "C" } << 0;
        QTest::newRow("fewer created, no reason given")
            << Reply::json(200, R"({"created":[{"gid":"t1"}]})")
            << "Создано задач в Asana: 1 из 2. Остальные не созданы." << QStringList { "A", "C" } << 1;
    }
    void refusedPushKeepsTheSheetOpen()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        QFETCH(QStringList, stillTicked);
        QFETCH(int, partly);
        linkAsana({});
        AsanaClient client;
        // once answers only the first push, so the retry at the end goes to the backend's normal
        // push handling and succeeds.
        m_fake.once("POST", "/v1/integrations/asana/tasks", reply);
        Counts c;
        AsanaSendSheet sheet(inputs({ task("A"), task("C") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        sheet.chooseProject(QString("w1-projects-2"));
        sheet.send();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isSending(), 5000);
        QCOMPARE(sheet.error(), error);
        // A refused or partial push calls neither the send nor the close callback, so the sheet
        // stays open.
        QCOMPARE(c.sent + c.closed, 0);
        QCOMPARE(c.partly, partly);
        QStringList ticked;
        for (const MeetingTask &t : sheet.checklist().selectedTasks())
            ticked << t.title;
        QCOMPARE(ticked, stillTicked);
        QCOMPARE(sheet.selectedProject(), QString("w1-projects-2")); // choices kept
        QVERIFY(visibleTexts(sheet).contains(error));
        // Trying again sends what is still ticked and clears the line.
        sheet.send();
        QVERIFY(!sheet.error());
        QTRY_COMPARE_WITH_TIMEOUT(c.closed, 1, 5000);
        // The retry carries exactly the tasks still ticked, for example one task after "one of two
        // failed".
        QCOMPARE(m_backend->asanaPushes().last().value("tasks").toArray().size(), stillTicked.size());
    }

    // A partial push that created a new project must switch the sheet to that project. Otherwise a
    // retry would create the project a second time.
    void partlyCreatedNewProjectIsNotCreatedTwice()
    {
        linkAsana({});
        AsanaClient client;
        tasks::run(client.fetchStatus());
        m_fake.once("POST", "/v1/integrations/asana/tasks",
            Reply::json(200,
                R"({"created":[{"gid":"t1"}],"errors":[{"index":1,"message":"Нет прав"}],)"
                R"("projectGid":"p-9","projectName":"Релиз"})"));
        Counts c;
        AsanaSendSheet sheet(inputs({ task("A"), task("C") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        sheet.chooseDest(AsanaSendSheet::SendDest::newProject);
        sheet.setNewProjectName("Релиз");
        sheet.chooseTeam(QString("w1-teams-1"));
        sheet.send();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.error().has_value(), 5000);
        // After the reply with projectGid p-9, the sheet moves to the existing destination with
        // p-9 chosen. The client's remembered project becomes p-9 too.
        QCOMPARE(sheet.dest(), AsanaSendSheet::SendDest::existing);
        QCOMPARE(sheet.selectedProject(), QString("p-9"));
        QCOMPARE(client.status().connection->lastProjectGid, QString("p-9"));
        sheet.send();
        QTRY_COMPARE_WITH_TIMEOUT(c.closed, 1, 5000);
        const QJsonObject retry = m_backend->asanaPushes().last();
        QCOMPARE(retry.value("projectGid").toString(), QString("p-9"));
        // The retry names p-9 and no longer asks for a new project.
        QVERIFY(!retry.contains("newProjectName"));
    }

    void listsOfAWorkspaceLeftBehindAreDropped()
    {
        linkAsana({});
        AsanaClient client;
        // w2's lists answer slowly; the user has gone back to w1 by then.
        m_fake.on("GET", "/v1/integrations/asana/projects", [](const fake::RecordedRequest &r) {
            const QString ws = QUrlQuery(r.query).queryItemValue("workspace");
            Reply reply = Reply::json(200,
                QJsonDocument(QJsonObject { { "projects",
                                  QJsonArray { QJsonObject { { "gid", ws + "-p" }, { "name", "Проект " + ws } } } } })
                    .toJson(QJsonDocument::Compact));
            reply.delayMs = ws == "w2" ? 600 : 0;
            return reply;
        });
        Counts c;
        AsanaSendSheet sheet(inputs({ task("A") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        sheet.chooseWorkspace(QString("w2"));
        // The 50 ms pause puts w2's request in flight before the user goes back to w1.
        QTest::qWait(50);
        sheet.chooseWorkspace(QString("w1"));
        QVERIFY(loaded(sheet));
        // 900 ms exceeds w2's 600 ms delay, so the late reply has arrived. A single w1 project
        // proves it was discarded.
        QTest::qWait(900); // the slow w2 reply has come and gone
        QCOMPARE(sheet.projects().size(), 1);
        QCOMPARE(sheet.projects().first().gid, QString("w1-p"));
        // The users list must belong to w1 as well, not to the abandoned w2.
        QCOMPARE(sheet.users().first().gid, QString("w1-users-1"));
    }

    void pushOutlivesAClosedSheet()
    {
        linkAsana({});
        AsanaClient client;
        m_fake.once("POST", "/v1/integrations/asana/tasks",
            sessiontest::delayed(Reply::json(200, R"({"created":[{"gid":"t1"}],"projectGid":"w1-projects-1"})"), 500));
        Counts c;
        auto *sheet = new AsanaSendSheet(inputs({ task("A") }, &c), client);
        sheet->show();
        QVERIFY(loaded(*sheet));
        sheet->chooseProject(QString("w1-projects-1"));
        sheet->send();
        // The callbacks capture only the Counts, so they can still run after the sheet is gone.
        // The test expects both send and close to fire.
        delete sheet; // closed with Escape while the push runs
        QTRY_COMPARE_WITH_TIMEOUT(c.closed, 1, 5000);
        QCOMPARE(c.sent, 1);
        QCOMPARE(c.result->createdGids(), QStringList { "t1" });
    }

    void escapeCancelsAndReturnDoesNotSend()
    {
        linkAsana({});
        AsanaClient client;
        Counts c;
        AsanaSendSheet sheet(inputs({ task("A") }, &c), client);
        sheet.show();
        // Waiting for exposure lets key events reach the focused field.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QVERIFY(loaded(sheet));
        sheet.chooseDest(AsanaSendSheet::SendDest::newProject);
        sheet.chooseTeam(QString("w1-teams-1"));
        auto *field = sheet.findChild<QLineEdit *>();
        field->setFocus();
        QTest::keyClicks(field, "Release");
        QVERIFY(sheet.canSend());
        // Return inside the name field must not start a push. 200 ms later, no POST has been
        // recorded.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(200);
        QCOMPARE(m_fake.count("POST", "/v1/integrations/asana/tasks"), 0);
        QTest::keyClick(field, Qt::Key_Escape);
        // Escape closes at once: the close callback has run without any waiting, and the send
        // callback has not.
        QCOMPARE(c.closed, 1);
        QCOMPARE(c.sent, 0);
    }

    void looksRightInBothAppearances_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("dest");
        QTest::newRow("light, project") << false << int(AsanaSendSheet::SendDest::existing);
        QTest::newRow("dark, project") << true << int(AsanaSendSheet::SendDest::existing);
        QTest::newRow("light, new project") << false << int(AsanaSendSheet::SendDest::newProject);
        QTest::newRow("dark, my tasks") << true << int(AsanaSendSheet::SendDest::myTasks);
    }
    void looksRightInBothAppearances()
    {
        QFETCH(bool, dark);
        QFETCH(int, dest);
        m_appearance->setDark(dark);
        linkAsana({ { "lastWorkspaceGid", "w1" }, { "lastProjectGid", "w1-projects-2" } });
        AsanaClient client;
        tasks::run(client.fetchStatus());
        // The push is answered with one error, so the existing-destination rows are captured with
        // the error line showing.
        m_fake.once("POST", "/v1/integrations/asana/tasks",
            Reply::json(200, R"({"created":[{"gid":"t1"}],"errors":[{"index":1,"message":"Нет прав на проект"}]})"));
        Counts c;
        AsanaSendSheet sheet(inputs({ task("Подготовить релизные заметки и разослать их команде до конца недели"),
                                        task("Обновить план"), task("Позвать дизайнера", QString("low")) },
                                 &c),
            client);
        sheet.show();
        QVERIFY(loaded(sheet));
        // Only the existing destination sends, so only its screenshots include the partial-failure
        // error.
        sheet.chooseDest(AsanaSendSheet::SendDest(dest));
        if (dest == int(AsanaSendSheet::SendDest::existing)) {
            sheet.send();
            QTRY_VERIFY_WITH_TIMEOUT(sheet.error().has_value(), 5000);
        }
        QTest::qWait(100);
        const QImage shot = sheet.grab().toImage();
        // names is indexed by the destination's integer value, so its order must match the values
        // SendDest uses.
        const char *names[] = { "project", "new-project", "my-tasks" };
        // The capture is saved as a PNG named by appearance and destination. A failed save fails
        // the test.
        QVERIFY(shot.save(QStringLiteral("asana-send-sheet-%1-%2.png").arg(dark ? "dark" : "light", names[dest])));
        // Samples a pixel 3 px from the left edge at half height. Lightness below 128 must hold
        // exactly when the dark look is on.
        const QColor corner = shot.pixelColor(3, shot.height() / 2);
        QCOMPARE(corner.lightness() < 128, dark);
    }
};

// The class carrying Q_OBJECT is defined in this .cpp, so its moc output is included right after
// the test entry point.
TALVONA_TEST_MAIN(AsanaSendSheetTest)
#include "AsanaSendSheetTest.moc"
