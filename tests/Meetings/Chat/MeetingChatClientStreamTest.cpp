// The chat answer is written piece by piece from the test, so these tests see
// what the client does between two pieces: events come as soon as their
// block is complete, a stop or a silence ends the exchange and lets the
// connection go, and a block that never ends cannot fill the memory.
#include "ChatTestSupport.h"
#include "ScriptedHttpServer.h"

// Each test asks through the shared chat client against a scripted local server, then plays the
// server's side piece by piece while polling the collected Outcome. The server lives across tests,
// so request and disconnect counts are read before each ask and later checks compare against
// those.
class MeetingChatClientStreamTest : public QObject
{
    Q_OBJECT

    ScriptedHttpServer m_server;

    // What one ask hands back: the Outcome that the stream reader fills in, and the stream's
    // canceller.
    struct Asked
    {
        std::shared_ptr<chattest::Outcome> out;
        std::function<void()> cancel;
    };

    Asked ask()
    {
        auto out = std::make_shared<chattest::Outcome>();
        MeetingChatStream stream = MeetingChatClient::shared().ask(
            QStringLiteral("m-1"), QString(), QStringLiteral("Планёрка"), std::nullopt, { { "user", "Итоги?" } });
        // The canceller is taken here because the stream is moved into collect on the next line
        // and can't be used afterwards.
        Asked asked { out, stream.canceller() };
        // The collect task is not awaited. It goes on as the QTRY macros spin the event loop, and
        // it writes into the Outcome that the test shares with it.
        chattest::collect(std::move(stream), out);
        return asked;
    }

    // Waits up to 20 s until the server has seen at least n requests in total; callers pass before
    // + 1 because the count keeps growing across tests.
    bool waitForRequest(int n)
    {
        return QTest::qWaitFor([&] { return m_server.requestCount() >= n; }, 20000);
    }

private Q_SLOTS:
    void initTestCase() { chattest::setUp(m_server.baseUrl()); }

    // Empty timeout settings before each test, so the short timeouts set in silenceTimesOut don't
    // carry over.
    void init() { MeetingChatClient::shared().setTimeouts({}); }

    void eachEventArrivesAsSoonAsItsBlockIsComplete()
    {
        const int before = m_server.requestCount();
        const int disconnects = m_server.disconnects();
        const Asked a = ask();
        QVERIFY(waitForRequest(before + 1));
        m_server.beginEventStream();
        // The trailing "event: chunk" line has no data and no blank line yet, so only the first
        // block is complete and exactly one event is expected. The next write finishes the block;
        // CRLF and LF line endings are both used.
        m_server.writeChunk("event: chunk\r\ndata: {\"delta\":\"Итоги: \"}\r\n\r\nevent: chunk\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(a.out->events, QStringList { "chunk(Итоги: )" }, 20000);
        m_server.writeChunk("data: {\"delta\":\"релиз.\"}\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(a.out->events.size(), 2, 20000);
        QVERIFY(!a.out->finished);
        // After done the client stops reading and lets the connection go,
        // though the server has not ended its reply.
        m_server.writeChunk("event: done\ndata: {\"text\":\"x\"}\n\nevent: chunk\ndata: {\"delta\":\"лишнее\"}\n\n");
        QTRY_VERIFY_WITH_TIMEOUT(a.out->finished, 20000);
        QCOMPARE(a.out->events, (QStringList { "chunk(Итоги: )", "chunk(релиз.)", "done(x)" }));
        QCOMPARE(a.out->end, QStringLiteral("end"));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.disconnects() > disconnects, 20000);
    }

    void stoppingEndsWithoutFailureAndDropsTheConnection_data()
    {
        QTest::addColumn<bool>("afterAChunk");
        QTest::newRow("before the reply") << false;
        QTest::newRow("after a chunk") << true;
    }
    void stoppingEndsWithoutFailureAndDropsTheConnection()
    {
        QFETCH(bool, afterAChunk);
        const int before = m_server.requestCount();
        const int disconnects = m_server.disconnects();
        const Asked a = ask();
        QVERIFY(waitForRequest(before + 1));
        if (afterAChunk) {
            m_server.beginEventStream();
            m_server.writeChunk("event: chunk\ndata: {\"delta\":\"начало\"}\n\n");
            QTRY_COMPARE_WITH_TIMEOUT(a.out->events.size(), 1, 20000);
        }
        // In both rows a stop ends the stream as a normal "end", with no error and no further
        // events.
        a.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(a.out->finished, 20000);
        QCOMPARE(a.out->end, QStringLiteral("end"));
        QCOMPARE(a.out->events.size(), afterAChunk ? 1 : 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.disconnects() > disconnects, 20000);
        a.cancel(); // harmless once over
    }

    void aLostConnectionIsATransportFailure()
    {
        const int before = m_server.requestCount();
        const Asked a = ask();
        QVERIFY(waitForRequest(before + 1));
        m_server.beginEventStream();
        // The partial "event: chu" is left unfinished when the connection closes, so the end must
        // be a transport failure and not a normal end.
        m_server.writeChunk("event: chunk\ndata: {\"delta\":\"а\"}\n\nevent: chu");
        QTRY_COMPARE_WITH_TIMEOUT(a.out->events.size(), 1, 20000);
        m_server.closeConnection();
        QTRY_VERIFY_WITH_TIMEOUT(a.out->finished, 20000);
        QCOMPARE(a.out->end, QStringLiteral("transport"));
    }

    void silenceTimesOut()
    {
        // With these timeouts the server's silence after one chunk must end the stream as a
        // timed-out transport failure within the 20 s wait.
        MeetingChatClient::shared().setTimeouts({ 300, 60000 });
        const int before = m_server.requestCount();
        const Asked a = ask();
        QVERIFY(waitForRequest(before + 1));
        m_server.beginEventStream();
        m_server.writeChunk("event: chunk\ndata: {\"delta\":\"а\"}\n\n");
        QTRY_VERIFY_WITH_TIMEOUT(a.out->finished, 20000);
        QCOMPARE(a.out->events.size(), 1);
        QCOMPARE(a.out->end, QStringLiteral("transport"));
        QVERIFY(a.out->timedOut);
    }

    void aBlockThatNeverEndsIsRefusedNotBuffered()
    {
        const int before = m_server.requestCount();
        const int disconnects = m_server.disconnects();
        const Asked a = ask();
        QVERIFY(waitForRequest(before + 1));
        m_server.beginEventStream();
        // The delta opens a JSON string that never closes, and no blank line ever ends the block.
        // Up to 12 writes of 256 KiB follow (3 MiB), stopping early once the reader has finished.
        m_server.writeChunk("event: chunk\ndata: {\"delta\":\"");
        const QByteArray filler(256 * 1024, 'x');
        for (int i = 0; i < 12 && !a.out->finished; ++i) {
            m_server.writeChunk(filler);
            QTest::qWait(20);
        }
        QTRY_VERIFY_WITH_TIMEOUT(a.out->finished, 20000);
        QCOMPARE(a.out->events, QStringList());
        // The expected end is the client's chat error for an unreadable reply, with no event
        // delivered, and the connection must also be dropped.
        QCOMPARE(a.out->end, QStringLiteral("chat: Сервер прислал ответ, который не удалось прочитать."));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.disconnects() > disconnects, 20000);
    }
};

TALVONA_TEST_MAIN(MeetingChatClientStreamTest)
#include "MeetingChatClientStreamTest.moc"
