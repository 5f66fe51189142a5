// The chat client against the stand-in backend: what one question sends, and
// every way its answer can end (a table), the token renewal after a 401, and
// a signed-out user.
#include "ChatTestSupport.h"
#include "FakeMeetingChatBackend.h"

#include <QJsonArray>
#include <QJsonDocument>

using fake::FakeMeetingChatBackend;
using fake::Reply;

// Registers fake::Reply with the meta-type system so that QTest::addColumn<Reply> and QFETCH can
// carry whole scripted replies through the howAnAnswerEnds table.
Q_DECLARE_METATYPE(fake::Reply)

namespace {

// The chat and refresh paths are the keys the fake routes on, and the keys its request log is
// counted and filtered by in every test below.
const QString kChat = QStringLiteral("/v1/meeting/chat");
const QString kRefresh = QStringLiteral("/v1/auth/refresh");
// The end text expected when a stream stops without a done or error event; every server-side
// failure here ends with a "chat: " prefix, while the signed-out case ends with "backend: ".
const QString kCut = QStringLiteral("chat: Ответ оборвался. Попробуйте ещё раз.");

// Three messages that end on the user's pending question; ask() sends them when no history is
// given, and the first test checks they reach the body unchanged and in order.
QList<MeetingChatClient::Message> conversation()
{
    return { { "user", "Какие задачи?" }, { "assistant", "Подготовить релиз." }, { "user", "Кому?" } };
}

} // namespace

class MeetingChatClientTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    // Rebuilt in every init() over the freshly reset m_fake, so a reply set with setReply in one
    // test or table row does not carry into the next.
    std::unique_ptr<FakeMeetingChatBackend> m_chat;

    // Sends one question for meeting "m-1" with a fixed one-line transcript, collects every event
    // and the final end string into an Outcome, and waits up to 20 s for it to finish; an empty
    // history falls back to conversation(), so this helper never sends an empty message list.
    std::shared_ptr<chattest::Outcome> ask(const std::optional<QString> &title = QStringLiteral("Планёрка"),
        const std::optional<QString> &summary = std::nullopt, const QList<MeetingChatClient::Message> &history = {})
    {
        // Shared ownership lets chattest::collect keep filling the Outcome from callbacks while
        // this function and the test read it.
        auto out = std::make_shared<chattest::Outcome>();
        chattest::collect(MeetingChatClient::shared().ask(QStringLiteral("m-1"), QStringLiteral("[0:01] Вы: Привет"),
                              title, summary, history.isEmpty() ? conversation() : history),
            out);
        // The QTRY macro returns from the enclosing function on failure, which only compiles in a
        // void function, so it runs inside a void lambda; on timeout the failure is recorded but
        // ask still returns the unfinished Outcome.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000); }();
        return out;
    }

private Q_SLOTS:
    // Points the shared client at the fake's base URL once for the whole test case; each test then
    // reuses the same MeetingChatClient::shared() instance.
    void initTestCase() { chattest::setUp(m_fake.baseUrl()); }

    // Runs before every test: the routes and the request log are wiped first so counts start at
    // zero, then tokens "access"/"refresh" are stored and refresh is scripted to hand out
    // "access2"/"refresh2", which the renewal test expects in the resent request.
    void init()
    {
        m_fake.resetRoutes();
        m_fake.clearRequests();
        m_chat = std::make_unique<FakeMeetingChatBackend>(m_fake);
        AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
        m_fake.on(QStringLiteral("POST"), kRefresh,
            Reply::json(200, R"({"accessToken":"access2","refreshToken":"refresh2"})"));
    }

    // One question must produce exactly one POST carrying the stored token, an event-stream Accept
    // header, a non-empty X-Hw header and a body with exactly five keys.
    void oneQuestionSendsTheWholeConversation()
    {
        const auto out = ask(QStringLiteral("Планёрка"), QStringLiteral("Обсудили релиз"));
        QCOMPARE(out->end, QStringLiteral("end"));
        const auto requests = m_fake.requests(QStringLiteral("POST"), kChat);
        QCOMPARE(requests.size(), 1);
        const fake::RecordedRequest &r = requests.first();
        QCOMPARE(r.header("Accept"), QStringLiteral("text/event-stream"));
        QCOMPARE(r.header("User-Agent"), QStringLiteral("Talvona-macOS/0.1"));
        QCOMPARE(r.header("Content-Type"), QStringLiteral("application/json"));
        QCOMPARE(r.header("Authorization"), QStringLiteral("Bearer access"));
        QVERIFY(!r.header("X-Hw").isEmpty());
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        // Sorting makes the key comparison independent of the order the JSON object reports its
        // keys in.
        QStringList keys = body.keys();
        keys.sort();
        QCOMPARE(keys, (QStringList { "meetingId", "messages", "summary", "title", "transcript" }));
        QCOMPARE(body.value("meetingId").toString(), QStringLiteral("m-1"));
        QCOMPARE(body.value("transcript").toString(), QStringLiteral("[0:01] Вы: Привет"));
        QCOMPARE(body.value("title").toString(), QStringLiteral("Планёрка"));
        QCOMPARE(body.value("summary").toString(), QStringLiteral("Обсудили релиз"));
        // Each sent message is turned back into a Message so the comparison is on role and content
        // values rather than on raw JSON text.
        QList<MeetingChatClient::Message> sent;
        for (const QJsonValue &v : body.value("messages").toArray())
            sent << MeetingChatClient::Message::fromJson(v.toObject());
        QCOMPARE(sent, conversation());
    }

    // Presence decides, not emptiness: an absent optional drops the key, while a present but empty
    // string still sends "title" and "summary".
    void absentTitleAndSummaryAreLeftOut_data()
    {
        QTest::addColumn<std::optional<QString>>("title");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("both absent") << std::optional<QString>() << std::optional<QString>()
                                     << QStringList { "meetingId", "messages", "transcript" };
        QTest::newRow("both empty") << std::optional<QString>(QString()) << std::optional<QString>(QString())
                                    << QStringList { "meetingId", "messages", "summary", "title", "transcript" };
    }
    void absentTitleAndSummaryAreLeftOut()
    {
        QFETCH(std::optional<QString>, title);
        QFETCH(std::optional<QString>, summary);
        QFETCH(QStringList, keys);
        // requestBody is called directly, with an empty transcript and no messages, so no network
        // is involved; the body still carries "messages" as an array even when it is empty.
        const QJsonObject body = QJsonDocument::fromJson(
            MeetingChatClient::requestBody(QStringLiteral("m"), QString(), title, summary, {}))
                                     .object();
        QStringList got = body.keys();
        got.sort();
        QCOMPARE(got, keys);
        QVERIFY(body.value("messages").isArray());
    }

    // Each row gives the scripted reply, the event strings the client reports, and the end: "end"
    // for a normal finish, kCut when the body stops without done, "transport" for a connection cut
    // inside an event, and "chat: " plus a server message or fallback text for refused replies.
    void howAnAnswerEnds_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("end");
        const QStringList two { "Релиз ", "в пятницу." };
        // The strings each chunk event renders as, shared by every row whose stream delivers both
        // pieces.
        const QStringList chunks { "chunk(Релиз )", "chunk(в пятницу.)" };
        QTest::newRow("chunks and done") << FakeMeetingChatBackend::answer(two, "Релиз в пятницу.")
                                         << (QStringList(chunks) << "done(Релиз в пятницу.)") << "end";
        QTest::newRow("CR LF framing") << FakeMeetingChatBackend::crlfAnswer(two, "Релиз в пятницу.")
                                       << (QStringList(chunks) << "done(Релиз в пятницу.)") << "end";
        QTest::newRow("done only") << FakeMeetingChatBackend::answer({}, "Ответ целиком")
                                   << QStringList { "done(Ответ целиком)" } << "end";
        QTest::newRow("error event after chunks")
            << FakeMeetingChatBackend::errorEvent(two, "llm_failed", "Модель недоступна")
            << (QStringList(chunks) << "error(llm_failed, Модель недоступна)") << "end";
        // The second piece holds the done block and a chunk "б" together, and a third chunk
        // follows; only chunk(а) and done(а) are expected, so nothing after done is read, even
        // bytes that arrived in the same piece.
        QTest::newRow("blocks after done are not read")
            << FakeMeetingChatBackend::stream({ FakeMeetingChatBackend::chunkBlock("а"),
                   FakeMeetingChatBackend::doneBlock("а") + FakeMeetingChatBackend::chunkBlock("б"),
                   FakeMeetingChatBackend::chunkBlock("в") })
            << QStringList { "chunk(а)", "done(а)" } << "end";
        QTest::newRow("stops without done") << FakeMeetingChatBackend::noDone(two) << chunks << kCut;
        QTest::newRow("empty body") << FakeMeetingChatBackend::stream({}) << QStringList() << kCut;
        // A cut inside an event ends as "transport", unlike the clean stops above that end with
        // kCut.
        QTest::newRow("cut in the middle of an event")
            << FakeMeetingChatBackend::cutMidEvent(two) << chunks << "transport";
        // For refused replies the text comes from the JSON message if present, else from the code,
        // else it is "Ошибка сервера" with the status; plain text falls to the last case.
        QTest::newRow("500 in plain text")
            << Reply::json(500, "Internal error") << QStringList() << "chat: Ошибка сервера (500)";
        QTest::newRow("403 with a message")
            << Reply::json(403, R"({"code":"forbidden","message":"Нет доступа к встрече"})") << QStringList()
            << "chat: Нет доступа к встрече";
        QTest::newRow("429 with a code only")
            << Reply::json(429, R"({"code":"rate_limited"})") << QStringList() << "chat: rate_limited";
        // 204 and 201 end as server errors although they are in the 2xx range, and produce no
        // events.
        QTest::newRow("204") << Reply::empty(204) << QStringList() << "chat: Ошибка сервера (204)";
        QTest::newRow("201 with a body") << Reply::json(201, "{}") << QStringList() << "chat: Ошибка сервера (201)";
        // The error body is over 6000 bytes and its message is not used; the generic text with
        // status 400 is expected instead.
        QTest::newRow("error body over 4096 bytes")
            << Reply::json(400, QByteArray(R"({"message":")") + QByteArray(6000, 'a') + "\"}") << QStringList()
            << "chat: Ошибка сервера (400)";
    }
    // Every row must send the chat POST exactly once, so none of these endings, the 401-free
    // refusals included, triggers a retry.
    void howAnAnswerEnds()
    {
        QFETCH(Reply, reply);
        QFETCH(QStringList, events);
        QFETCH(QString, end);
        m_chat->setReply(reply);
        const auto out = ask();
        QCOMPARE(out->events, events);
        QCOMPARE(out->end, end);
        QCOMPARE(m_fake.count(QStringLiteral("POST"), kChat), 1);
    }

    // once() makes only the first chat POST fail with 401; the resent question then gets the
    // fake's default answer, whose done text is checked below.
    void aRejectedTokenIsRenewedOnceAndTheQuestionResent()
    {
        m_fake.once(QStringLiteral("POST"), kChat, Reply::json(401, R"({"code":"unauthorized"})"));
        const auto out = ask();
        QCOMPARE(out->end, QStringLiteral("end"));
        QCOMPARE(out->events.last(),
            QStringLiteral("done(По записи встречи договорились выпустить релиз в пятницу; "
                           "Анна готовит заметки.)"));
        const auto requests = m_fake.requests();
        QStringList order;
        for (const auto &r : requests)
            order << r.path;
        // The log must read chat, refresh, chat: one renewal between the two attempts and nothing
        // else.
        QCOMPARE(order, (QStringList { kChat, kRefresh, kChat }));
        QCOMPARE(requests[2].header("Authorization"), QStringLiteral("Bearer access2"));
        // The resent request carries the renewed token but byte-for-byte the same body as the
        // first.
        QCOMPARE(requests[2].body, requests[0].body);
    }

    // With setReply both chat attempts get 401; the second one is not renewed again, and the end
    // is its message or, with no body, the generic text for 401.
    void aSecond401EndsWithItsText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("end");
        QTest::newRow("with a message") << QByteArray(R"({"message":"Доступ запрещён"})") << "chat: Доступ запрещён";
        QTest::newRow("without a body") << QByteArray() << "chat: Ошибка сервера (401)";
    }
    void aSecond401EndsWithItsText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, end);
        m_chat->setReply(Reply::json(401, body));
        const auto out = ask();
        QCOMPARE(out->end, end);
        // Two chat POSTs and a single refresh show the renewal happens only once per question.
        QCOMPARE(m_fake.count(QStringLiteral("POST"), kChat), 2);
        QCOMPARE(m_fake.count(QStringLiteral("POST"), kRefresh), 1);
    }

    // Here the refresh call itself is refused, so the question ends with the session-expired text
    // and the chat POST is not sent again.
    void aFailedRenewalEndsTheSession()
    {
        m_chat->setReply(Reply::json(401, "{}"));
        m_fake.on(QStringLiteral("POST"), kRefresh, Reply::json(401, R"({"code":"invalid_refresh"})"));
        const auto out = ask();
        QCOMPARE(out->end, QStringLiteral("chat: Сессия истекла. Войдите снова."));
        QCOMPARE(m_fake.count(QStringLiteral("POST"), kChat), 1);
    }

    // With the token store cleared, the client ends with "backend: not_logged_in" before any chat
    // request reaches the fake.
    void signedOutSendsNothing()
    {
        AuthStore::shared().clear();
        const auto out = ask();
        QCOMPARE(out->end, QStringLiteral("backend: not_logged_in"));
        QCOMPARE(m_fake.count(QStringLiteral("POST"), kChat), 0);
    }
};

TALVONA_TEST_MAIN(MeetingChatClientTest)
#include "MeetingChatClientTest.moc"
