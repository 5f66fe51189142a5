// The Bitrix24 send sheet against the stand-in backend: which group and
// responsible person come first, loads that fail, what a send pushes, a push
// that left tasks uncreated, the portal's webhook kept out of sight, and how
// the sheet looks in both appearances.
#include "Features/Meetings/Send/Bitrix24SendSheet.h"
#include "../../Core/Session/SessionTestSupport.h"
#include "FakeIntegrationsBackend.h"
#include "FakeSystemAppearance.h"
#include "LogCapture.h"

#include <QCheckBox>
#include <QLabel>

using fake::Reply;

namespace {

// Every text field is filled so that a push body carries all of them. With no confidence given,
// the task counts as confident and starts ticked; only a confidence of exactly "low" leaves it
// unticked.
MeetingTask task(const QString &title, std::optional<QString> confidence = std::nullopt)
{
    return MeetingTask(title, QString("описание"), QString("Анна"), QString("2026-02-01"), QString("к пятнице"),
        QString("high"), confidence, QString("цитата"));
}

// Counts how often each callback from inputs fires: the first success callback, the close
// callback, and the partial-result callback.
struct Counts
{
    int sent = 0;
    int closed = 0;
    int partly = 0;
};

// Two users, so the sheet has no single user to fall back on as responsible; the second user has
// an empty name. kOneUser has a single user "7", whom the sheet picks when there is no listed
// default.
const Reply kTwoUsers = Reply::json(200,
    R"({"users":[{"id":"1","name":"Анна Петрова","email":"anna@example.com"},{"id":"2","name":"","email":"ivan@example.com"}]})");
const Reply kOneUser = Reply::json(200, R"({"users":[{"id":"7","name":""}]})");

} // namespace

class Bitrix24SendSheetTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    // Rebuilt in every init() from the shared m_fake, so the link state and recorded pushes of one
    // test never reach the next.
    std::unique_ptr<fake::FakeIntegrationsBackend> m_backend;
    // Non-owning: ownership goes to SystemAppearance::install in initTestCase, and the pointer is
    // kept only to switch dark mode per test.
    FakeSystemAppearance *m_appearance = nullptr;

    // Marks bitrix24 as connected and puts extra keys such as lastGroupId and defaultResponsibleId
    // into its status; the sheet sees them only after the client has run fetchStatus().
    void linkBitrix(const QJsonObject &extra)
    {
        fake::FakeIntegrationsBackend::Link l;
        l.connected = true;
        l.statusExtra = extra;
        m_backend->setLink("bitrix24", l);
    }

    // The callbacks must come in the order sent, closed, partly. The meeting id "m-1" and the
    // default title are the values the golden push bodies expect.
    static Bitrix24SendSheet::Inputs inputs(QList<MeetingTask> tasks, Counts *c, QString title = "Планёрка")
    {
        return { "m-1", std::move(title), std::move(tasks), [c](const BitrixSendResult &) { ++c->sent; },
            [c] { ++c->closed; }, [c](const BitrixSendResult &) { ++c->partly; } };
    }

    // Waits up to five seconds for loading to finish and returns false on timeout, so the caller's
    // QVERIFY fails instead of the test hanging.
    static bool loaded(Bitrix24SendSheet &sheet)
    {
        return QTest::qWaitFor([&] { return !sheet.isLoading(); }, 5000);
    }

    // isVisibleTo(&w) judges each label relative to the sheet, so labels the sheet has hidden are
    // left out whether or not the sheet itself is on screen.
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
    // The appearance is installed once, in light mode, before the session is set up. init() resets
    // it to light after any test that switched it.
    void initTestCase()
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(false);
        m_appearance = appearance.get();
        SystemAppearance::install(std::move(appearance));
        sessiontest::setUp(m_fake);
    }

    // Clears routes and recorded requests, builds a fresh backend and saves tokens. Every test
    // therefore starts linked-able, signed in and light.
    void init()
    {
        m_fake.resetRoutes();
        m_fake.clearRequests();
        m_backend = std::make_unique<fake::FakeIntegrationsBackend>(m_fake);
        AuthStore::shared().save("access", "refresh");
        m_appearance->setDark(false);
    }

    // The group is expected only when the status was fetched and its lastGroupId is among the
    // listed groups. The responsible is the default if that user is listed, otherwise the only
    // user, otherwise nobody. For example, default "9" with kOneUser yields "7".
    void groupAndResponsibleComeFirst_data()
    {
        QTest::addColumn<bool>("statusKnown");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<Reply>("users");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("responsible");
        QTest::newRow("both listed") << true << QJsonObject { { "lastGroupId", "12" }, { "defaultResponsibleId", "2" } }
                                     << kTwoUsers << "12"
                                     << "2";
        QTest::newRow("neither listed, two users")
            << true << QJsonObject { { "lastGroupId", "99" }, { "defaultResponsibleId", "9" } } << kTwoUsers << ""
            << "";
        QTest::newRow("default not listed, one user")
            << true << QJsonObject { { "defaultResponsibleId", "9" } } << kOneUser << ""
            << "7";
        QTest::newRow("status not known yet")
            << false << QJsonObject { { "lastGroupId", "12" }, { "defaultResponsibleId", "2" } } << kTwoUsers << ""
            << "";
        QTest::newRow("status not known yet, one user")
            << false << QJsonObject { { "lastGroupId", "12" } } << kOneUser << ""
            << "7";
    }
    // Without fetchStatus() the remembered group and default are unknown even though the link is
    // set, so only the single-user fallback can pick a responsible. canSend depends on a
    // responsible alone, not on a group.
    void groupAndResponsibleComeFirst()
    {
        QFETCH(bool, statusKnown);
        QFETCH(QJsonObject, extra);
        QFETCH(Reply, users);
        QFETCH(QString, group);
        QFETCH(QString, responsible);
        linkBitrix(extra);
        m_fake.on("GET", "/v1/integrations/bitrix24/users", users);
        Bitrix24Client client;
        if (statusKnown)
            tasks::run(client.fetchStatus());
        Counts c;
        Bitrix24SendSheet sheet(inputs({ task("A") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        QCOMPARE(sheet.selectedGroup().value_or(QString()), group);
        QCOMPARE(sheet.selectedResponsible().value_or(QString()), responsible);
        QCOMPARE(sheet.canSend(), !responsible.isEmpty());
        // One confident task: no checklist, the task is ticked.
        QCOMPARE(sheet.titleText(), QString("Отправить 1 задачу в Bitrix24"));
        // With one confident task the checklist is hidden, so its upper-case section heading must
        // not be among the visible labels.
        QVERIFY(!visibleTexts(sheet).join('|').contains("ЗАДАЧИ"));
    }

    // The label falls back from name to email to id; an empty name counts as missing, as in the
    // second case.
    void usersAreListedByNameElseEmailElseId()
    {
        QCOMPARE(Bitrix24SendSheet::userLabel({ "1", "Анна", QString("a@x.ru") }), QString("Анна"));
        QCOMPARE(Bitrix24SendSheet::userLabel({ "2", "", QString("b@x.ru") }), QString("b@x.ru"));
        QCOMPARE(Bitrix24SendSheet::userLabel({ "3", "", std::nullopt }), QString("3"));
    }

    // A failed group load shows the reauth message but still allows sending, because kOneUser
    // supplies a responsible. A failed user load shows the backend message and blocks sending.
    // When both fail, the user error replaces the group error.
    void failedLoads_data()
    {
        QTest::addColumn<bool>("groupsFail");
        QTest::addColumn<bool>("usersFail");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("canSend");
        QTest::newRow("groups") << true << false << "Доступ к Bitrix24 истёк — переподключите портал." << true;
        QTest::newRow("users") << false << true << "Портал молчит" << false;
        QTest::newRow("both: the later one shows") << true << true << "Портал молчит" << false;
    }
    // The groups route is overridden only to make it fail; otherwise the backend's own groups
    // route answers.
    void failedLoads()
    {
        QFETCH(bool, groupsFail);
        QFETCH(bool, usersFail);
        QFETCH(QString, error);
        QFETCH(bool, canSend);
        linkBitrix({});
        if (groupsFail)
            m_fake.on("GET", "/v1/integrations/bitrix24/groups",
                Reply::json(403, R"({"code":"bitrix24_reauth_required","message":"x"})"));
        m_fake.on("GET", "/v1/integrations/bitrix24/users",
            usersFail ? Reply::json(502, R"({"code":"bitrix24_error","message":"Портал молчит"})") : kOneUser);
        Bitrix24Client client;
        Counts c;
        Bitrix24SendSheet sheet(inputs({ task("A") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        QCOMPARE(sheet.error(), error);
        QCOMPARE(sheet.canSend(), canSend);
        QVERIFY(visibleTexts(sheet).contains(error));
        // With no group loaded, the push must leave out the groupId key entirely rather than send
        // it empty.
        if (canSend) { // without a group
            sheet.send();
            QTRY_COMPARE_WITH_TIMEOUT(c.closed, 1, 5000);
            QVERIFY(!m_backend->bitrixPushes().first().contains("groupId"));
        }
    }

    // Clicking B and C leaves A and B ticked, pushed in meeting order. The confidence and the
    // field set to "high" never appear in the body. An empty group drops groupId, but an empty
    // meeting title is still sent as "".
    void sendPushesTheTickedTasks_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("golden");
        const QByteArray tasks = R"("tasks":[{"title":"A","description":"описание","ownerHint":"Анна",)"
                                 R"("dueOn":"2026-02-01","dueHint":"к пятнице","quote":"цитата"},)"
                                 R"({"title":"B","description":"описание","ownerHint":"Анна",)"
                                 R"("dueOn":"2026-02-01","dueHint":"к пятнице","quote":"цитата"}]})";
        QTest::newRow("with a group") << "11"
                                      << "Планёрка"
                                      << R"({"meetingId":"m-1","groupId":"11","responsibleId":"2",)"
                                         R"("meetingTitle":"Планёрка",)"
                + tasks;
        QTest::newRow("without a group, empty title")
            << ""
            << ""
            << R"({"meetingId":"m-1","responsibleId":"2","meetingTitle":"",)" + tasks;
    }
    // The remembered group "12" is preselected and then replaced by chooseGroup; passing nullopt
    // clears the group altogether.
    void sendPushesTheTickedTasks()
    {
        QFETCH(QString, group);
        QFETCH(QString, title);
        QFETCH(QByteArray, golden);
        linkBitrix({ { "lastGroupId", "12" } });
        Bitrix24Client client;
        tasks::run(client.fetchStatus());
        Counts c;
        Bitrix24SendSheet sheet(inputs({ task("A"), task("B", QString("low")), task("C") }, &c, title), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        QVERIFY(!sheet.canSend()); // two users, nobody chosen yet
        sheet.chooseResponsible(QString("2"));
        sheet.chooseGroup(group.isEmpty() ? std::nullopt : std::optional(group));
        // The user ticks B and unticks C.
        for (QCheckBox *box : sheet.findChildren<QCheckBox *>()) {
            if (box->accessibleName() == "C" || box->accessibleName() == "B")
                box->click();
        }
        QCOMPARE(sheet.titleText(), QString("Отправить 2 задачи в Bitrix24"));
        sheet.send();
        // The sending flag is set at once on send(), and canSend turns false so a second press
        // cannot start another push.
        QVERIFY(sheet.isSending());
        QVERIFY(!sheet.canSend());
        QTRY_COMPARE_WITH_TIMEOUT(c.closed, 1, 5000);
        QCOMPARE(c.sent, 1);
        QCOMPARE(m_backend->bitrixPushes().size(), 1);
        // The push is compared as a QJsonObject, so key order in the body does not matter; only
        // keys and values do.
        QCOMPARE(m_backend->bitrixPushes().first(), QJsonDocument::fromJson(golden).object());
    }

    // 403 and 409 replies move the client to reauthRequired or disconnected. A 200 reply with
    // errors keeps it connected. When some tasks are created, the partial callback fires once and
    // only the tasks named by error index stay ticked. Here index 0 is A, so the created C is
    // unticked. An empty reply without errors gives the generic line.
    void refusedPushKeepsTheSheetOpen_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("stillTicked");
        QTest::addColumn<int>("partly");
        QTest::addColumn<QString>("status");
        QTest::newRow("access expired") << Reply::json(403, R"({"code":"bitrix24_reauth_required","message":"x"})")
                                        << "Доступ к Bitrix24 истёк — переподключите портал."
                                        << QStringList { "A", "C" } << 0 << "reauthRequired";
        QTest::newRow("not linked") << Reply::json(409, R"({"code":"bitrix24_not_connected","message":"x"})")
                                    << "Bitrix24 не подключён." << QStringList { "A", "C" } << 0 << "disconnected";
        QTest::newRow("one of two failed")
            << Reply::json(200, R"({"created":["501"],"errors":[{"index":0,"message":"Нет прав"}]})")
            << "Создано задач в Bitrix24: 1 из 2. Остальные не созданы: Нет прав" << QStringList { "A" } << 1
            << "connected";
        QTest::newRow("none created") << Reply::json(200, R"({"created":[],"errors":[{"index":0,"message":"Лимит"}]})")
                                      << "Не удалось создать задачи в Bitrix24: Лимит" << QStringList { "A", "C" } << 0
                                      << "connected";
        QTest::newRow("empty reply") << Reply::json(200, R"({"created":[]})") << "Не удалось создать задачи в Bitrix24."
                                     << QStringList { "A", "C" } << 0 << "connected";
    }
    // once() serves the failing POST a single time, so the retry check at the end does not depend
    // on a second POST reply.
    void refusedPushKeepsTheSheetOpen()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        QFETCH(QStringList, stillTicked);
        QFETCH(int, partly);
        QFETCH(QString, status);
        linkBitrix({});
        m_fake.on("GET", "/v1/integrations/bitrix24/users", kOneUser);
        m_fake.once("POST", "/v1/integrations/bitrix24/tasks", reply);
        Bitrix24Client client;
        tasks::run(client.fetchStatus());
        Counts c;
        Bitrix24SendSheet sheet(inputs({ task("A"), task("C") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        sheet.chooseGroup(QString("11"));
        sheet.send();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isSending(), 5000);
        QCOMPARE(sheet.error(), error);
        QVERIFY(visibleTexts(sheet).contains(error));
        // On any refusal neither the success nor the close callback runs, so the sheet stays open
        // with the error shown.
        QCOMPARE(c.sent + c.closed, 0);
        QCOMPARE(c.partly, partly);
        QStringList ticked;
        for (const MeetingTask &t : sheet.checklist().selectedTasks())
            ticked << t.title;
        QCOMPARE(ticked, stillTicked);
        QCOMPARE(sheet.selectedGroup(), QString("11"));
        // The push error feeds back into the client's shared status, which later sheets read.
        const auto phase = client.status().state;
        QCOMPARE(phase == IntegrationState::reauthRequired ? QString("reauthRequired")
                : phase == IntegrationState::disconnected  ? QString("disconnected")
                                                           : QString("connected"),
            status);
        QVERIFY(sheet.canSend()); // a new press tries again
    }

    // The POST answers after 500 ms and the sheet is deleted before then. The push must still
    // complete and call both the close and success callbacks, so they cannot depend on the sheet
    // being alive. No responsible is chosen here; the default "1" must be among the listed users
    // for send() to go out.
    void sendOutlivesAClosedSheet()
    {
        linkBitrix({ { "defaultResponsibleId", "1" } });
        Bitrix24Client client;
        tasks::run(client.fetchStatus());
        m_fake.once("POST", "/v1/integrations/bitrix24/tasks",
            sessiontest::delayed(Reply::json(200, R"({"created":["9"]})"), 500));
        Counts c;
        auto *sheet = new Bitrix24SendSheet(inputs({ task("A") }, &c), client);
        sheet->show();
        QVERIFY(loaded(*sheet));
        sheet->send();
        delete sheet; // closed with Escape while the push runs
        QTRY_COMPARE_WITH_TIMEOUT(c.closed, 1, 5000);
        QCOMPARE(c.sent, 1);
    }

    void webhookStaysOutOfSight()
    {
        const QString secret = "s3cr3tT0ken77";
        const QString url = "https://acme.bitrix24.ru/rest/1/" + secret + "/";
        LogCapture log;
        Bitrix24Client client;
        // The connect request is the only one allowed to carry the webhook. The client reports
        // true, meaning linked.
        QVERIFY(*tasks::run(client.connect(url)).value);
        m_fake.on("GET", "/v1/integrations/bitrix24/users", kOneUser);
        m_fake.once("POST", "/v1/integrations/bitrix24/tasks",
            Reply::json(502, R"({"code":"bitrix24_error","message":"Портал не ответил"})"));
        Counts c;
        Bitrix24SendSheet sheet(inputs({ task("A") }, &c), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        sheet.send();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.error().has_value(), 5000);
        // The secret must not reach the captured log lines or any visible label, even though the
        // push failed with a backend message.
        QVERIFY(!log.lines().join('\n').contains(secret));
        QVERIFY(!visibleTexts(sheet).join('\n').contains(secret));
        // Every recorded request except connect is checked in both body and query; a failing
        // request is named by its path.
        for (const fake::RecordedRequest &r : m_fake.requests()) {
            if (r.path != "/v1/integrations/bitrix24/connect")
                QVERIFY2(!r.body.contains(secret.toUtf8()) && !r.query.contains(secret), qPrintable(r.path));
        }
    }

    // Each row runs the same partly failed send in one appearance and saves its own screenshot.
    void looksRightInBothAppearances_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // A long first title tests wrapping. The error at index 1 leaves the sheet open with its error
    // line, which is the state the screenshot captures.
    void looksRightInBothAppearances()
    {
        QFETCH(bool, dark);
        m_appearance->setDark(dark);
        linkBitrix({ { "lastGroupId", "12" }, { "defaultResponsibleId", "1" } });
        Bitrix24Client client;
        tasks::run(client.fetchStatus());
        m_fake.once("POST", "/v1/integrations/bitrix24/tasks",
            Reply::json(200, R"({"created":["1"],"errors":[{"index":1,"message":"Ответственный уволен"}]})"));
        Counts c;
        Bitrix24SendSheet sheet(inputs({ task("Подготовить релизные заметки и разослать их команде до конца недели"),
                                           task("Обновить план"), task("Позвать дизайнера", QString("low")) },
                                    &c),
            client);
        sheet.show();
        QVERIFY(loaded(sheet));
        sheet.send();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.error().has_value(), 5000);
        // The short wait lets layout and repaint settle after the error appears, before grab()
        // takes the screenshot.
        QTest::qWait(100);
        const QImage shot = sheet.grab().toImage();
        QVERIFY(shot.save(QStringLiteral("bitrix24-send-sheet-%1.png").arg(dark ? "dark" : "light")));
        // Samples the background three pixels in from the left edge at mid-height. A lightness
        // below 128 means a dark background, and it must match the requested appearance.
        const QColor corner = shot.pixelColor(3, shot.height() / 2);
        QCOMPARE(corner.lightness() < 128, dark);
    }
};

// The class is declared in this .cpp, so the .moc include below is needed for Q_OBJECT.
TALVONA_TEST_MAIN(Bitrix24SendSheetTest)
#include "Bitrix24SendSheetTest.moc"
