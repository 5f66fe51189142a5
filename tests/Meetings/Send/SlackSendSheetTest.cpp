// The Slack send sheet against the stand-in backend: which channel comes first,
// the private-channel warning, what a send posts, a refused post, and how the
// sheet looks in both appearances.
#include "Features/Meetings/Send/SlackSendSheet.h"
#include "../../Core/Session/SessionTestSupport.h"
#include "FakeIntegrationsBackend.h"
#include "FakeSystemAppearance.h"

#include <QCheckBox>
#include <QLabel>

using fake::Reply;

namespace {

// Every field of the task is filled, so only the title and the confidence differ between tasks.
// Left at nullopt, the confidence makes the task start ticked; "low" leaves it unticked, as
// sendPostsTheTickedTasks counts 2 of A, B "low" and C.
MeetingTask task(const QString &title, std::optional<QString> confidence = std::nullopt)
{
    return MeetingTask(title, QString("описание"), QString("Анна"), QString("2026-02-01"), QString("к пятнице"),
        QString("high"), confidence, QString("цитата"));
}

// Three channels, one per case: C1 is public with the bot in it, C2 is private without the bot
// (the private-channel warning), and C3 is private with the bot (no warning). C1 is the one chosen
// when nothing usable is remembered.
const QByteArray kChannels = R"({"channels":[{"id":"C1","name":"general","isPrivate":false,"isMember":true},)"
                             R"({"id":"C2","name":"команда","isPrivate":true,"isMember":false},)"
                             R"({"id":"C3","name":"закрытый","isPrivate":true,"isMember":true}]})";

} // namespace

// Each test builds its own SlackClient and sheet against m_fake; the counters passed to inputs()
// show whether the sent and closed callbacks ran.
class SlackSendSheetTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    // Rebuilt in init(), so the link state and the recorded Slack posts never carry over from one
    // test to the next.
    std::unique_ptr<fake::FakeIntegrationsBackend> m_backend;
    // Not owned: SystemAppearance owns it after install(). It is kept so tests can switch between
    // dark and light.
    FakeSystemAppearance *m_appearance = nullptr;

    void linkSlack(const QString &lastChannel)
    {
        fake::FakeIntegrationsBackend::Link l;
        l.connected = true;
        if (!lastChannel.isEmpty())
            l.statusExtra.insert("lastChannelId", lastChannel);
        m_backend->setLink("slack", l);
    }

    // Fields in order: meeting id, title, summary text, key points, tasks, meta line, on-sent,
    // on-closed. The callbacks only count calls through the caller's pointers, so those ints must
    // outlive any post still running.
    SlackSendSheet::Inputs inputs(QList<MeetingTask> tasks, int *sent, int *closed)
    {
        return { "m-1", "Планёрка", QString("Обсудили релиз"), { "Релиз в пятницу" }, std::move(tasks),
            QString("12 мин · 3 участника"), [sent](const SlackPostResult &) { ++*sent; }, [closed] { ++*closed; } };
    }

    // Waits at most 5 s for the channel list. It answers false on timeout, so QVERIFY fails
    // instead of hanging.
    static bool loaded(SlackSendSheet &sheet)
    {
        return QTest::qWaitFor([&] { return !sheet.isLoadingChannels(); }, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        auto appearance = std::make_unique<FakeSystemAppearance>(false);
        m_appearance = appearance.get();
        SystemAppearance::install(std::move(appearance));
        sessiontest::setUp(m_fake);
    }

    void init()
    {
        m_fake.resetRoutes();
        m_fake.clearRequests();
        m_backend = std::make_unique<fake::FakeIntegrationsBackend>(m_fake);
        // Stores a token pair again before every test, so each case starts with saved credentials.
        AuthStore::shared().save("access", "refresh");
        m_appearance->setDark(false);
    }

    // Maps the remembered channel to the channel chosen first. C9 is not in kChannels, so it falls
    // back to C1, the same as an empty value.
    void firstChannelIsTheLastOneUsed_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("warning");
        QTest::newRow("last channel in the list") << "C3"
                                                  << "C3" << false;
        QTest::newRow("private without the bot") << "C2"
                                                 << "C2" << true;
        QTest::newRow("last channel gone") << "C9"
                                           << "C1" << false;
        QTest::newRow("nothing remembered") << ""
                                            << "C1" << false;
    }
    // Worked case: remembered C2 is selected and, being private without the bot, shows the
    // warning. Choosing no channel then turns off both sending and the warning.
    void firstChannelIsTheLastOneUsed()
    {
        QFETCH(QString, last);
        QFETCH(QString, chosen);
        QFETCH(bool, warning);
        linkSlack(last);
        SlackClient client;
        // The status is fetched before the sheet is built, so the client already knows
        // lastChannelId when the channels arrive.
        tasks::run(client.fetchStatus());
        m_fake.on("GET", "/v1/integrations/slack/channels", Reply::json(200, kChannels));
        int sent = 0, closed = 0;
        SlackSendSheet sheet(inputs({}, &sent, &closed), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        QCOMPARE(sheet.selectedChannel(), chosen);
        QCOMPARE(sheet.showsPrivateWarning(), warning);
        QVERIFY(sheet.canSend());
        sheet.chooseChannel(std::nullopt);
        QVERIFY(!sheet.canSend());
        QVERIFY(!sheet.showsPrivateWarning());
    }

    // An empty workspace gives no error text. A 409 slack_not_connected shows the sheet's own
    // wording, not the server's message "x".
    void noChannelsNoSend_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty workspace") << Reply::json(200, R"({"channels":[]})") << "";
        QTest::newRow("link gone") << Reply::json(409, R"({"code":"slack_not_connected","message":"x"})")
                                   << "Slack не подключён.";
    }
    void noChannelsNoSend()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        linkSlack("");
        SlackClient client;
        // A once route answers a single request only; there is no fetchStatus here, so nothing is
        // remembered.
        m_fake.once("GET", "/v1/integrations/slack/channels", reply);
        int sent = 0, closed = 0;
        SlackSendSheet sheet(inputs({ task("A") }, &sent, &closed), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        QVERIFY(!sheet.canSend());
        QCOMPARE(sheet.error().value_or(QString()), error);
        // In both rows the empty-list label must be visible, and pressing send with no channel
        // must post nothing.
        const auto labels = sheet.findChildren<QLabel *>();
        const auto empty = std::find_if(labels.begin(), labels.end(),
            [](QLabel *l) { return l->text().startsWith("Не нашли каналов") && l->isVisible(); });
        QVERIFY(empty != labels.end());
        sheet.send();
        QCOMPARE(m_fake.count("POST", "/v1/integrations/slack/post"), 0);
    }

    void sendPostsTheTickedTasks()
    {
        linkSlack("C1");
        SlackClient client;
        tasks::run(client.fetchStatus());
        m_fake.on("GET", "/v1/integrations/slack/channels", Reply::json(200, kChannels));
        int sent = 0, closed = 0;
        // A and C have no confidence and start ticked; B is "low" and does not.
        SlackSendSheet sheet(inputs({ task("A"), task("B", QString("low")), task("C") }, &sent, &closed), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        // Only confident tasks start ticked; the user unticks C and ticks B.
        QCOMPARE(sheet.checklist().selectedTasks().size(), 2);
        // Checkboxes are matched by their accessible name, which equals the task title. Clicking C
        // and B turns the selection from A, C into A, B.
        for (QCheckBox *box : sheet.findChildren<QCheckBox *>()) {
            if (box->accessibleName() == "C" || box->accessibleName() == "B")
                box->click();
        }
        sheet.chooseChannel(QString("C2"));
        sheet.send();
        // While the post runs, the sheet reports sending and refuses a second send.
        QVERIFY(sheet.isSending());
        QVERIFY(!sheet.canSend());
        QTRY_COMPARE_WITH_TIMEOUT(closed, 1, 5000);
        QCOMPARE(sent, 1);
        const auto posts = m_backend->slackPosts();
        QCOMPARE(posts.size(), 1);
        // Only title, ownerHint, dueOn and dueHint of each task are posted; the description,
        // priority, confidence and quote are not. The channel name "команда" comes from the
        // channel list.
        const QJsonObject golden = QJsonDocument::fromJson(
            R"({"meetingId":"m-1","channelId":"C2","channelName":"команда","title":"Планёрка",)"
            R"("summaryText":"Обсудили релиз","keyPoints":["Релиз в пятницу"],"metaLine":"12 мин · 3 участника",)"
            R"("tasks":[{"title":"A","ownerHint":"Анна","dueOn":"2026-02-01","dueHint":"к пятнице"},)"
            R"({"title":"B","ownerHint":"Анна","dueOn":"2026-02-01","dueHint":"к пятнице"}]})")
                                       .object();
        QCOMPARE(posts.first(), golden);
        QCOMPARE(client.status().connection->lastChannelId, QString("C2"));
    }

    // A 200 reply with ok:false shows the fixed not-delivered text. A 500 reply shows the server's
    // message as given.
    void refusedPostKeepsTheSheetOpen_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("Slack did not accept it") << Reply::json(200, R"({"ok":false,"channelId":"C1","ts":""})")
                                                 << "Slack не принял сообщение — оно не отправлено.";
        QTest::newRow("backend failure") << Reply::json(500, R"({"code":"x","message":"Сбой отправки"})")
                                         << "Сбой отправки";
    }
    // After a refusal, neither callback runs, the remembered channel stays C1, the ticked task
    // stays ticked and send is enabled again.
    void refusedPostKeepsTheSheetOpen()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, error);
        linkSlack("C1");
        SlackClient client;
        tasks::run(client.fetchStatus());
        m_fake.on("GET", "/v1/integrations/slack/channels", Reply::json(200, kChannels));
        m_fake.once("POST", "/v1/integrations/slack/post", reply);
        int sent = 0, closed = 0;
        SlackSendSheet sheet(inputs({ task("A") }, &sent, &closed), client);
        sheet.show();
        QVERIFY(loaded(sheet));
        sheet.chooseChannel(QString("C3"));
        sheet.send();
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isSending(), 5000);
        QCOMPARE(sheet.error(), error);
        QCOMPARE(sent + closed, 0);
        QCOMPARE(client.status().connection->lastChannelId, QString("C1")); // nothing remembered
        QVERIFY(sheet.canSend()); // a new press tries again
        QCOMPARE(sheet.checklist().selectedTasks().size(), 1);
    }

    void postOutlivesAClosedSheet()
    {
        linkSlack("C1");
        SlackClient client;
        tasks::run(client.fetchStatus());
        m_fake.on("GET", "/v1/integrations/slack/channels", Reply::json(200, kChannels));
        // The reply is held back 500 ms, so the sheet is gone before the post finishes.
        m_fake.once("POST", "/v1/integrations/slack/post",
            sessiontest::delayed(Reply::json(200, R"({"ok":true,"channelId":"C3","ts":"1.1"})"), 500));
        int sent = 0, closed = 0;
        auto *sheet = new SlackSendSheet(inputs({ task("A") }, &sent, &closed), client);
        sheet->show();
        QVERIFY(loaded(*sheet));
        sheet->chooseChannel(QString("C3"));
        sheet->send();
        // Deleting the sheet does not cancel the post: both callbacks still run and C3 becomes the
        // remembered channel.
        delete sheet; // closed with Escape while the post runs
        QTRY_COMPARE_WITH_TIMEOUT(closed, 1, 5000);
        QCOMPARE(sent, 1);
        QCOMPARE(client.status().connection->lastChannelId, QString("C3"));
    }

    void looksRightInBothAppearances_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void looksRightInBothAppearances()
    {
        QFETCH(bool, dark);
        m_appearance->setDark(dark);
        linkSlack("C2");
        SlackClient client;
        tasks::run(client.fetchStatus());
        m_fake.on("GET", "/v1/integrations/slack/channels", Reply::json(200, kChannels));
        // A refused post is used so the error state appears in the screenshot.
        m_fake.once(
            "POST", "/v1/integrations/slack/post", Reply::json(200, R"({"ok":false,"channelId":"C2","ts":""})"));
        int sent = 0, closed = 0;
        SlackSendSheet sheet(inputs({ task("Подготовить релизные заметки и разослать их команде до конца недели"),
                                        task("B", QString("low")) },
                                 &sent, &closed),
            client);
        sheet.show();
        QVERIFY(loaded(sheet));
        sheet.send();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.error().has_value(), 5000);
        // Lets pending layout and paint events run after the error appears, before the sheet is
        // grabbed.
        QTest::qWait(100);
        const QImage shot = sheet.grab().toImage();
        QVERIFY(shot.save(QStringLiteral("slack-send-sheet-%1.png").arg(dark ? "dark" : "light")));
        // Samples a pixel 3 px in from the left edge at mid-height; its lightness below 128 must
        // match the dark appearance.
        const QColor corner = shot.pixelColor(3, shot.height() / 2);
        QCOMPARE(corner.lightness() < 128, dark);
    }
};

TALVONA_TEST_MAIN(SlackSendSheetTest)
#include "SlackSendSheetTest.moc"
