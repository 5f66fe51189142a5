// Slack from link to post, through the program's own pieces: the consent page
// is opened through the browser seam, a stand-in browser follows it, the
// stand-in backend sends it back through talvona://, the link handler
// finishes the link, and the send sheet opened by its entry point posts a
// processed meeting to a channel. A refused post keeps the sheet open.
#include "../../Core/Session/SessionTestSupport.h"
#include "App/Links/UrlSchemeHandler.h"
#include "Core/Integrations/SlackClient.h"
#include "FakeBrowserOpener.h"
#include "FakeIntegrationsBackend.h"
#include "FakeSystemAppearance.h"
#include "Features/Meetings/Send/IntegrationSendSheets.h"
#include "Features/Meetings/Send/SlackSendSheet.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimeZone>

using fake::Reply;

namespace {

MeetingRecord processedMeeting()
{
    MeetingRecord r("meet-42", MeetingStatus::DONE, QDateTime(QDate(2026, 3, 5), QTime(14, 7), QTimeZone::utc()), 720);
    r.title = QStringLiteral("Планёрка по релизу");
    MeetingSummary s;
    s.text = QStringLiteral("Договорились выпустить версию в пятницу.");
    s.keyPoints = { QStringLiteral("Релиз в пятницу"), QStringLiteral("Нужен дизайнер") };
    s.tasks = QList<MeetingTask> {
        MeetingTask("Собрать сборку", QString("под Linux"), QString("Анна"), QString("2026-03-06"),
            QString("к пятнице"), QString("high"), std::nullopt, QString("соберу к пятнице")),
        MeetingTask(
            "Позвать дизайнера", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, QString("low")),
    };
    r.summary = s;
    return r;
}

// The stand-in browser: one GET, no redirects followed; answers the Location.
QString follow(const QUrl &page)
{
    QNetworkAccessManager network;
    QNetworkRequest request(page);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000))
        return {};
    return QString::fromUtf8(reply->rawHeader("Location"));
}

} // namespace

class SlackConnectAndSendTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    std::unique_ptr<fake::FakeIntegrationsBackend> m_backend;
    FakeBrowserOpener *m_browser = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        SystemAppearance::install(std::make_unique<FakeSystemAppearance>(false));
        auto browser = std::make_unique<FakeBrowserOpener>();
        m_browser = browser.get();
        BrowserOpener::install(std::move(browser));
        sessiontest::setUp(m_fake);
        m_backend = std::make_unique<fake::FakeIntegrationsBackend>(m_fake);
    }

    void connectThenSendThenARefusal()
    {
        SlackClient &slack = SlackClient::shared();
        tasks::run(slack.fetchStatus());
        QVERIFY(!slack.isConnected());

        // Connect: the consent page goes to the browser, which comes back through talvona://.
        QVERIFY(*tasks::run(slack.connectStart()).value);
        QCOMPARE(m_browser->opened().size(), 1);
        const QString back = follow(m_browser->opened().first());
        QVERIFY2(back.startsWith("talvona://slack-connected?"), qPrintable(back));
        UrlSchemeHandler::Services services;
        services.consumeSlackState
            = [](const QString &state) { return AuthStore::shared().consumeSlackPendingState(state); };
        services.finalizeSlack = [](const QString &link) { return SlackClient::shared().finalize(link); };
        UrlSchemeHandler handler(services);
        QSignalSpy handled(&handler, &UrlSchemeHandler::urlHandled);
        handler.handleUrl(back);
        QVERIFY(handled.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(slack.isConnected(), 5000);
        // The same link a second time is refused: its state is used up.
        handler.handleUrl(back);
        QVERIFY(handled.wait(5000));
        QCOMPARE(m_fake.count("POST", "/v1/integrations/slack/finalize"), 1);

        // Send: the sheet of the processed meeting, the first channel, the confident task.
        int sent = 0, closed = 0;
        std::optional<SlackPostResult> result;
        IntegrationSendSheets::Handlers handlers;
        handlers.onSlackSent = [&](const SlackPostResult &r) {
            ++sent;
            result = r;
        };
        handlers.onClosed = [&] { ++closed; };
        handlers.slackMetaLine = QStringLiteral("5 марта, 14:07 · 12 мин");
        QPointer<QWidget> window = IntegrationSendSheets::open("slack", processedMeeting(), handlers);
        auto *sheet = qobject_cast<SlackSendSheet *>(window.data());
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitFor([&] { return !sheet->isLoadingChannels(); }, 5000));
        QVERIFY(sheet->selectedChannel());
        sheet->send();
        QTRY_COMPARE_WITH_TIMEOUT(closed, 1, 5000);
        QCOMPARE(sent, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!window, 5000); // the window went with the close
        QCOMPARE(m_backend->slackPosts().size(), 1);
        const QJsonObject golden = QJsonDocument::fromJson(
            R"({"meetingId":"meet-42","channelId":"C1","channelName":"general","title":"Планёрка по релизу",)"
            R"("summaryText":"Договорились выпустить версию в пятницу.",)"
            R"("keyPoints":["Релиз в пятницу","Нужен дизайнер"],"metaLine":"5 марта, 14:07 · 12 мин",)"
            R"("tasks":[{"title":"Собрать сборку","ownerHint":"Анна","dueOn":"2026-03-06","dueHint":"к пятнице"}]})")
                                       .object();
        QCOMPARE(m_backend->slackPosts().first(), golden);
        QCOMPARE(slack.status().connection->lastChannelId, QString("C1"));
        QCOMPARE(result->channelId, QString("C1"));

        // A post Slack refuses keeps the next sheet open with its error.
        m_fake.once(
            "POST", "/v1/integrations/slack/post", Reply::json(200, R"({"ok":false,"channelId":"C1","ts":""})"));
        window = IntegrationSendSheets::open("slack", processedMeeting(), handlers);
        sheet = qobject_cast<SlackSendSheet *>(window.data());
        QVERIFY(QTest::qWaitFor([&] { return !sheet->isLoadingChannels(); }, 5000));
        sheet->send();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->error().has_value(), 5000);
        QCOMPARE(*sheet->error(), SlackClient::notDeliveredText());
        QVERIFY(window && window->isVisible());
        QCOMPARE(closed, 1);
        QCOMPARE(sent, 1);
        delete window.data();
        QCOMPARE(closed, 2); // closed by the window manager: the presenter still hears of it
    }

    void unknownIntegrationOpensNothing()
    {
        QVERIFY(!IntegrationSendSheets::knows("google-drive"));
        QVERIFY(!IntegrationSendSheets::open("google-drive", processedMeeting(), {}));
    }

    void sendableTasksFallBackToActionItems()
    {
        MeetingRecord r = processedMeeting();
        QCOMPARE(IntegrationSendSheets::sendableTasks(r).size(), 2);
        r.summary->tasks = QList<MeetingTask> {};
        r.summary->actionItems = { "Первое", "Второе" };
        QCOMPARE(IntegrationSendSheets::sendableTasks(r),
            (QList<MeetingTask> { MeetingTask("Первое"), MeetingTask("Второе") }));
        r.summary.reset();
        QVERIFY(IntegrationSendSheets::sendableTasks(r).isEmpty());
    }
};

TALVONA_TEST_MAIN(SlackConnectAndSendTest)
#include "SlackConnectAndSendTest.moc"
