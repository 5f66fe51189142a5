/*
 * Tests the WebSocket client for streaming dictation against a loopback server. Each incoming
 * connection is either upgraded to a WebSocket or refused with a plain HTTP status, and the server
 * records the handshake request, the connection count and every message it receives. The collect
 * coroutine drains the client's event generator into a shared StreamOutcome and marks it finished
 * when the generator ends. The tests cover URL building, the parsing of single frames, the
 * handshake headers, message order, and how closes, losses and refusals turn into events.
 */
#include "Core/Session/AuthStore.h"
#include "Core/Session/HardwareID.h"
#include "LogCapture.h"
#include "Services/Dictation/BackendDictateStreamClient.h"
#include "Services/Dictation/DictateStreamClientError.h"
#include "TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <QCoroTask>

using OptStreamEvent = std::optional<DictateStreamEvent>;

namespace {

// A loopback backend for the streaming endpoint: every connection is either
// handed to a WebSocket server or refused with an HTTP status.
class LoopbackStreamServer : public QObject
{
public:
    LoopbackStreamServer()
        : m_ws(QStringLiteral("test"), QWebSocketServer::NonSecureMode)
    {
        // Listens on an OS-chosen localhost port, which baseUrl reports.
        m_tcp.listen(QHostAddress::LocalHost);
        m_ws.setSupportedSubprotocols({ QStringLiteral("talvona-v1") });
        connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
            // Every accepted connection is counted, refused ones included. With refuseStatus at 0
            // the socket is upgraded.
            while (QTcpSocket *s = m_tcp.nextPendingConnection()) {
                ++connections;
                if (refuseStatus == 0) {
                    m_ws.handleConnection(s);
                    continue;
                }
                const int status = refuseStatus;
                // Waits for the handshake request, then answers with the status and an empty body,
                // so the client sees a failed upgrade carrying that status.
                connect(s, &QTcpSocket::readyRead, s, [s, status] {
                    s->readAll();
                    s->write("HTTP/1.1 " + QByteArray::number(status) + " No\r\nContent-Length: 0\r\n\r\n");
                    s->flush();
                });
            }
        });
        connect(&m_ws, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *s = m_ws.nextPendingConnection()) {
                // The latest connection becomes the peer. Because it is a QPointer, it turns null
                // when that socket is destroyed.
                peer = s;
                request = s->request();
                connect(s, &QWebSocket::binaryMessageReceived, this,
                    [this](const QByteArray &m) { received << QStringLiteral("bin:") + QString::fromLatin1(m); });
                connect(s, &QWebSocket::textMessageReceived, this,
                    [this](const QString &m) { received << QStringLiteral("text:") + m; });
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_tcp.serverPort()); }

    // 0 upgrades each connection; any other value is the HTTP status to refuse with.
    int refuseStatus = 0;
    int connections = 0;
    QPointer<QWebSocket> peer;
    QNetworkRequest request;
    QStringList received;

private:
    QTcpServer m_tcp;
    QWebSocketServer m_ws;
};

// Shared through shared_ptr so the collecting coroutine and the test both keep it alive while the
// coroutine waits between events.
struct StreamOutcome
{
    QStringList events;
    bool finished = false;
};

// Appends each event's string form in order and sets finished only after the iteration reaches the
// end of the stream.
QCoro::Task<void> collect(QCoro::AsyncGenerator<DictateStreamEvent> stream, std::shared_ptr<StreamOutcome> out)
{
    auto it = co_await stream.begin();
    while (it != stream.end()) {
        out->events << (*it).toString();
        co_await ++it;
    }
    out->finished = true;
}

} // namespace

class StreamClientTest : public QObject
{
    Q_OBJECT

    LoopbackStreamServer m_server;

    std::shared_ptr<StreamOutcome> watch(BackendDictateStreamClient &client)
    {
        auto out = std::make_shared<StreamOutcome>();
        // The returned task is not kept; collect reports only through `out`, which it shares with
        // the caller.
        collect(client.events(), out);
        return out;
    }

    bool waitForPeer()
    {
        // True once some peer is connected, within 20 seconds.
        return QTest::qWaitFor(
            [this] { return m_server.peer && m_server.peer->state() == QAbstractSocket::ConnectedState; }, 20000);
    }

private Q_SLOTS:
    // Set before any client is built, so each client targets the loopback server.
    void initTestCase() { qputenv("TalvonBackendURL", m_server.baseUrl().toUtf8()); }

    void init()
    {
        // Each test starts signed in with token "tok-A", with a server that upgrades connections
        // and has no recorded state.
        AuthStore::shared().save(QStringLiteral("tok-A"), QStringLiteral("ref"));
        m_server.refuseStatus = 0;
        m_server.connections = 0;
        m_server.received.clear();
        m_server.peer = nullptr;
    }

    void urls_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // http maps to ws and https to wss, case-insensitively, while other schemes stay as they
        // are. The base path is kept, /v1/dictate-stream is appended to it, and the query stays at
        // the end.
        QTest::newRow("https") << "https://api.talvona.ru"
                               << "wss://api.talvona.ru/v1/dictate-stream";
        QTest::newRow("http with port and path") << "http://127.0.0.1:8080/api/"
                                                 << "ws://127.0.0.1:8080/api/v1/dictate-stream";
        QTest::newRow("capital scheme") << "HTTPS://api.talvona.ru/x"
                                        << "wss://api.talvona.ru/x/v1/dictate-stream";
        QTest::newRow("other scheme kept") << "ftp://host"
                                           << "ftp://host/v1/dictate-stream";
        QTest::newRow("query kept") << "https://h/p?a=1"
                                    << "wss://h/p/v1/dictate-stream?a=1";
    }
    void urls()
    {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(BackendDictateStreamClient::streamURL(QUrl(base)).toString(), expected);
    }

    void frames_data()
    {
        QTest::addColumn<QString>("frame");
        // The event column holds toString of the parsed event, and the log column the single line
        // expected in the log.
        QTest::addColumn<QString>("event"); // empty for none
        QTest::addColumn<QString>("log"); // prefix of the one line logged, or empty

        QTest::newRow("ready") << R"({"type":"ready"})"
                               << "ready"
                               << "";
        QTest::newRow("partial") << R"({"type":"partial","text":"при"})"
                                 << "partial(при)"
                                 << "";
        QTest::newRow("partial without text") << R"({"type":"partial"})"
                                              << "partial()"
                                              << "";
        QTest::newRow("final") << R"({"type":"final","text":"привет","words":1,"x":2})"
                               << "final(привет, 1)"
                               << "";
        QTest::newRow("final without words") << R"({"type":"final","text":"a"})"
                                             << "final(a, 0)"
                                             << "";
        // A words value that is not a whole number gives 0.
        QTest::newRow("final with fractional words") << R"({"type":"final","text":"a","words":2.5})"
                                                     << "final(a, 0)"
                                                     << "";
        QTest::newRow("cleaning") << R"({"type":"cleaning"})"
                                  << "cleaning"
                                  << "";
        QTest::newRow("cleaned") << R"({"type":"cleaned","text":"Привет.","words":1})"
                                 << "cleaned(Привет., 1)"
                                 << "";
        QTest::newRow("done") << R"({"type":"done","text":"Привет.","words":1})"
                              << "done(Привет., 1)"
                              << "";
        // Values of the wrong JSON type give empty text and 0 words.
        QTest::newRow("done with text of another kind") << R"({"type":"done","text":5,"words":"1"})"
                                                        << "done(, 0)"
                                                        << "";
        // A missing code and message default to "unknown" and "Ошибка".
        QTest::newRow("error bare") << R"({"type":"error"})"
                                    << "error(unknown, Ошибка)"
                                    << "";
        QTest::newRow("error full") << R"({"type":"error","code":"x","message":"Сбой"})"
                                    << "error(x, Сбой)"
                                    << "";
        // A non-object frame, a type that is not a string, or a missing type all give no event and
        // no log line.
        QTest::newRow("array") << "[1,2]"
                               << ""
                               << "";
        QTest::newRow("numeric type") << R"({"type":3})"
                                      << ""
                                      << "";
        QTest::newRow("no type") << R"({"text":"a"})"
                                 << ""
                                 << "";
        // Type matching is case-sensitive. An unknown string type is logged with its value.
        QTest::newRow("wrong case") << R"({"type":"Ready"})"
                                    << ""
                                    << "Talvona: dictate-stream unknown event type Ready";
        QTest::newRow("unknown") << R"({"type":"pong"})"
                                 << ""
                                 << "Talvona: dictate-stream unknown event type pong";
        QTest::newRow("not JSON") << "hello"
                                  << ""
                                  << "Talvona: dictate-stream message not JSON: hello";
    }
    void frames()
    {
        QFETCH(QString, frame);
        QFETCH(QString, event);
        QFETCH(QString, log);
        LogCapture capture;
        const auto got = DictateStreamEvent::fromTextFrame(frame);
        // A frame that gives no event is compared as an empty string.
        QCOMPARE(got ? got->toString() : QString(), event);
        // The captured lines must be exactly the expected line, or none at all.
        QCOMPARE(capture.lines(), log.isEmpty() ? QStringList() : QStringList { log });
    }

    void handshakeCarriesTokenAndDeviceOnlyInTheSubprotocols()
    {
        BackendDictateStreamClient client;
        client.connect();
        client.connect(); // a second call opens nothing
        QVERIFY(waitForPeer());
        QCOMPARE(m_server.connections, 1);
        const QNetworkRequest &r = m_server.request;
        QCOMPARE(r.url().path(), QStringLiteral("/v1/dictate-stream"));
        // The token and the hardware hash travel only as "jwt.<token>" and "hw.<hash>" after
        // "talvona-v1" in the subprotocol header; there is no Authorization header.
        QCOMPARE(r.rawHeader("Sec-WebSocket-Protocol"), "talvona-v1, jwt.tok-A, hw." + HardwareID::hwHash().toUtf8());
        QVERIFY(!r.hasRawHeader("Authorization"));
        QCOMPARE(r.rawHeader("User-Agent"), QByteArray("Talvona-macOS/0.1"));
        // The short wait gives a late second connection time to show up in the count.
        QTest::qWait(50);
        QCOMPARE(m_server.connections, 1);
    }

    void signedOutRefusesToConnect()
    {
        // Signed out, connect throws at once with not_logged_in, and no connection is attempted.
        AuthStore::shared().clear();
        auto client = std::make_unique<BackendDictateStreamClient>();
        auto out = watch(*client);
        try {
            client->connect();
            QFAIL("connect() did not throw");
        } catch (const DictateStreamClientError &e) {
            QCOMPARE(e.code, QStringLiteral("not_logged_in"));
            QCOMPARE(e.message, QStringLiteral("Не авторизован — войдите снова."));
        }
        // The event stream ends only when the client is destroyed, and by then it has produced no
        // events.
        client.reset();
        QTRY_VERIFY(out->finished);
        QCOMPARE(out->events, QStringList());
        QCOMPARE(m_server.connections, 0);
    }

    void framesFlowAndTheConnectionStaysOpenAfterDone()
    {
        BackendDictateStreamClient client;
        auto out = watch(client);
        client.connect();
        QVERIFY(waitForPeer());
        // The non-JSON frame and the server's binary message produce no events, which leaves four.
        for (const char *f : { R"({"type":"ready"})", "not json", R"({"type":"final","text":"а"})",
                 R"({"type":"error"})", R"({"type":"done","text":"А.","words":1})" })
            m_server.peer->sendTextMessage(QString::fromUtf8(f));
        m_server.peer->sendBinaryMessage("xyz");
        QTRY_COMPARE_WITH_TIMEOUT(out->events.size(), 4, 20000);
        QCOMPARE(out->events, (QStringList { "ready", "final(а, 0)", "error(unknown, Ошибка)", "done(А., 1)" }));
        // Still open: audio goes through.
        client.sendAudio("abc");
        QTRY_COMPARE_WITH_TIMEOUT(m_server.received, QStringList { "bin:abc" }, 20000);
        QVERIFY(!out->finished);
        // A normal close ends the stream with closed alone.
        m_server.peer->close(QWebSocketProtocol::CloseCodeNormal);
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        QCOMPARE(out->events.mid(4), QStringList { "closed" });
    }

    void audioAndCloseRequestKeepTheirOrder()
    {
        BackendDictateStreamClient client;
        client.connect();
        // Audio sent before the handshake is held and still arrives first.
        client.sendAudio("a1"); // before the handshake has finished
        QVERIFY(waitForPeer());
        client.sendAudio("a2");
        // A close request is a text frame sent in order with the audio. Audio sent after it still
        // goes out, and a second request sends the frame again.
        client.requestClose();
        client.sendAudio(QByteArray("\x00\xff", 2));
        client.requestClose();
        QTRY_COMPARE_WITH_TIMEOUT(m_server.received.size(), 5, 20000);
        QCOMPARE(m_server.received,
            (QStringList { "bin:a1", "bin:a2", R"(text:{"type":"close"})",
                QStringLiteral("bin:") + QString::fromLatin1("\x00\xff", 2), R"(text:{"type":"close"})" }));
    }

    void lostConnectionEndsWithOneErrorAndClosed()
    {
        BackendDictateStreamClient client;
        auto out = watch(client);
        client.connect();
        QVERIFY(waitForPeer());
        m_server.peer->sendTextMessage(QStringLiteral(R"({"type":"done","text":"А.","words":1})"));
        QTRY_COMPARE_WITH_TIMEOUT(out->events.size(), 1, 20000);
        // Aborting the server socket simulates a lost connection without a close frame.
        m_server.peer->abort();
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        QCOMPARE(out->events.size(), 3);
        // Russian for the user, never Qt's English text.
        QCOMPARE(out->events[1], QStringLiteral("error(transport_error, Сервер прервал соединение)"));
        QCOMPARE(out->events[2], QStringLiteral("closed"));
        // Closed for good: nothing more is sent and nothing reopens.
        client.sendAudio("late");
        client.requestClose();
        // connect after the stream has closed opens no new connection, so the count stays at 1.
        client.connect();
        QTest::qWait(100);
        QCOMPARE(m_server.connections, 1);
    }

    // The backend's close reason is for the log; the user reads one sentence.
    void abnormalCloseIsALostConnection()
    {
        BackendDictateStreamClient client;
        auto out = watch(client);
        client.connect();
        QVERIFY(waitForPeer());
        // Capture starts after the handshake, so only lines logged from the close onward are
        // counted.
        LogCapture logs;
        m_server.peer->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("shutting down"));
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        QCOMPARE(out->events,
            (QStringList { QStringLiteral("error(transport_error, Сервер прервал соединение)"), "closed" }));
        QCOMPARE(logs.linesStartingWith(QStringLiteral("Talvona: dictate-stream closed with code 1001: shutting down"))
                     .size(),
            1);
    }

    void refusedHandshake_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("event");
        // 503 and 401 refusals map to their own codes and messages, and the stream still ends with
        // closed.
        QTest::newRow("503") << 503 << "error(deepgram_unavailable, Стрим-сервис недоступен)";
        QTest::newRow("401") << 401 << "error(session_expired, Сессия истекла. Войдите снова.)";
    }
    void refusedHandshake()
    {
        QFETCH(int, status);
        QFETCH(QString, event);
        m_server.refuseStatus = status;
        BackendDictateStreamClient client;
        auto out = watch(client);
        client.connect();
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        QCOMPARE(out->events, (QStringList { event, "closed" }));
    }

    void otherRefusalIsATransportError()
    {
        // A refusal status with no mapping of its own becomes a transport error with its own
        // message.
        m_server.refuseStatus = 500;
        BackendDictateStreamClient client;
        auto out = watch(client);
        client.connect();
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        QCOMPARE(out->events.size(), 2);
        QCOMPARE(out->events[0], QStringLiteral("error(transport_error, Сервер не принимает соединение)"));
    }

    void droppingTheClientEndsTheStreamWithoutClosed()
    {
        auto client = std::make_unique<BackendDictateStreamClient>();
        auto out = watch(*client);
        client->connect();
        QVERIFY(waitForPeer());
        m_server.peer->sendTextMessage(QStringLiteral(R"({"type":"ready"})"));
        QTRY_COMPARE_WITH_TIMEOUT(out->events.size(), 1, 20000);
        // Destroying the client ends the stream after the events already delivered, without a
        // closed event.
        client.reset();
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        QCOMPARE(out->events, QStringList { "ready" });
    }
};

TALVONA_TEST_MAIN(StreamClientTest)
#include "StreamClientTest.moc"
