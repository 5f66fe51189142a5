/*
 * Drives the shared dictation client against a scripted HTTP server that the test feeds one piece
 * at a time, so each case can check the collected outcome between two pieces. start hands the
 * recording to the client and gathers its events into a shared outcome, and waitForRequest blocks
 * until the server has seen the upload. The test then writes event-stream text, closes the
 * connection, refuses requests or stays silent. Cases that wait on requests or disconnects first
 * read the current counts, because the server and the client live across all cases.
 */
#include "Core/Session/AuthStore.h"
#include "DictateCollector.h"
#include "ScriptedHttpServer.h"
#include "Services/Dictation/BackendDictateClient.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

// The reply is written piece by piece from the test, so these tests see what
// the client does between two pieces of a reply without relying on timing.
class UploadStreamTest : public QObject
{
    Q_OBJECT

    ScriptedHttpServer m_server;
    QTemporaryDir m_dir;
    QString m_file;

    // The outcome is shared so the collector can keep writing into it after start returns;
    // droppingTheStreamCancelsTheUpload passes a callback that returns false and expects the end
    // "dropped".
    std::shared_ptr<DictateOutcome> start(std::function<bool(const DictateEvent &)> onEvent = {})
    {
        auto out = std::make_shared<DictateOutcome>();
        collectDictate(BackendDictateClient::shared().dictate(m_file), out, std::move(onEvent));
        return out;
    }

    // Counts add up over the whole run, so callers pass the count seen before their upload plus
    // one; this returns false if 20 seconds pass without it.
    bool waitForRequest(int n)
    {
        return QTest::qWaitFor([&] { return m_server.requestCount() >= n; }, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any upload so the client sends to the scripted server's address.
        qputenv("TalvonBackendURL", m_server.baseUrl().toUtf8());
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("talvona-1700000000.m4a"));
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A 3000-byte file is enough, since these cases look only at the reply and not at the
        // uploaded content.
        f.write(QByteArray(3000, 'a'));
        // Saved tokens let the client sign the upload instead of ending as signed out before any
        // request.
        AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
    }

    // Cleared before every case so the short limits set by the timeout cases do not carry into the
    // next one.
    void init() { BackendDictateClient::shared().setTimeouts({}); }

    void eachEventArrivesBeforeTheNextBlockIsSent()
    {
        const int before = m_server.requestCount();
        const int disconnects = m_server.disconnects();
        auto out = start();
        QVERIFY(waitForRequest(before + 1));
        m_server.beginEventStream();
        // This piece holds a whole status block and a chunk block without its closing blank line,
        // so only the status event may appear until the single newline below completes the chunk.
        m_server.writeChunk("event: status\ndata: {\"stage\":\"cleaning\"}\n\nevent: chunk\ndata: {\"delta\":\"а\"}\n");
        QTRY_COMPARE_WITH_TIMEOUT(out->events, QStringList { "status(cleaning)" }, 20000);
        m_server.writeChunk("\n");
        QTRY_COMPARE_WITH_TIMEOUT(out->events.size(), 2, 20000);
        // Two events have arrived, and the client must still be waiting for more.
        QVERIFY(!out->finished);
        // After done the client stops reading and lets the connection go,
        // though the server has not ended its reply.
        m_server.writeChunk(
            "event: done\ndata: {\"text\":\"а\",\"wordCount\":1}\n\nevent: chunk\ndata: {\"delta\":\"б\"}\n\n");
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        // The chunk written after done never shows up as an event.
        QCOMPARE(out->events, (QStringList { "status(cleaning)", "chunk(а)", "done(а, 1)" }));
        QCOMPARE(out->end, QStringLiteral("end"));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.disconnects() > disconnects, 20000);
    }

    void connectionLostMidStreamKeepsEarlierEvents()
    {
        const int before = m_server.requestCount();
        auto out = start();
        QVERIFY(waitForRequest(before + 1));
        m_server.beginEventStream();
        m_server.writeChunk("event: chunk\ndata: {\"delta\":\"а\"}\n\n");
        QTRY_COMPARE_WITH_TIMEOUT(out->events.size(), 1, 20000);
        m_server.closeConnection();
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        QCOMPARE(out->events, QStringList { "chunk(а)" });
        // Losing the connection ends as a transport failure but keeps the event that was already
        // delivered.
        QCOMPARE(out->end, QStringLiteral("transport"));
    }

    void noReplyAtAllIsATransportFailure()
    {
        m_server.setRefuseRequests(true);
        auto out = start();
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        // Restored before the comparisons so a failing one does not leave the server refusing
        // later cases.
        m_server.setRefuseRequests(false);
        QCOMPARE(out->events, QStringList());
        QCOMPARE(out->end, QStringLiteral("transport"));
    }

    void silenceTimesOut_data()
    {
        QTest::addColumn<bool>("headSent");
        QTest::newRow("before the reply head") << false;
        QTest::newRow("in the middle of the stream") << true;
    }
    void silenceTimesOut()
    {
        QFETCH(bool, headSent);
        // The 300 ms value is the limit these rows reach; the 60000 ms one lies far beyond the
        // wait.
        BackendDictateClient::shared().setTimeouts({ 300, 60000 });
        const int before = m_server.requestCount();
        auto out = start();
        QVERIFY(waitForRequest(before + 1));
        // Without a head the client is silent while waiting for the reply to start; with one it is
        // silent after a delivered event; both must time out.
        if (headSent) {
            m_server.beginEventStream();
            m_server.writeChunk("event: chunk\ndata: {\"delta\":\"а\"}\n\n");
        }
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        QCOMPARE(out->events.size(), headSent ? 1 : 0);
        QCOMPARE(out->end, QStringLiteral("transport"));
        QVERIFY(out->timedOut);
    }

    void aTricklingReplyStillEndsAtTheTotalLimit()
    {
        // Pings every 100 ms stay well under the 2000 ms limit, so only the 1500 ms one can end
        // the reply.
        BackendDictateClient::shared().setTimeouts({ 2000, 1500 });
        const int before = m_server.requestCount();
        auto out = start();
        QVERIFY(waitForRequest(before + 1));
        m_server.beginEventStream();
        QTimer ping;
        // A line starting with a colon carries no event, yet it keeps data arriving on the
        // connection.
        connect(&ping, &QTimer::timeout, this, [this] { m_server.writeChunk(": ping\n\n"); });
        ping.start(100);
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        QCOMPARE(out->end, QStringLiteral("transport"));
        QVERIFY(out->timedOut);
    }

    void droppingTheStreamCancelsTheUpload()
    {
        const int before = m_server.requestCount();
        const int disconnects = m_server.disconnects();
        // The callback refuses the first event it gets, which must end the outcome as dropped and
        // close the connection to the server.
        auto out = start([](const DictateEvent &) { return false; });
        QVERIFY(waitForRequest(before + 1));
        m_server.beginEventStream();
        m_server.writeChunk("event: chunk\ndata: {\"delta\":\"а\"}\n\n");
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 20000);
        QCOMPARE(out->end, QStringLiteral("dropped"));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.disconnects() > disconnects, 20000);
    }
};

TALVONA_TEST_MAIN(UploadStreamTest)
#include "UploadStreamTest.moc"
