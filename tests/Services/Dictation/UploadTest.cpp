/*
 * Checks the dictation upload end to end against a fake backend whose routes answer each POST with
 * a queued reply. The data-driven replies case queues one reply per expected upload and runs the
 * client until the collector marks the outcome finished. It then compares the events, the end text
 * and how many uploads and token refreshes the fake saw. The other cases inspect the recorded
 * requests: the multipart body and headers, the resend with the rotated token after a 401, and the
 * paths that end without sending anything. Each case starts from fresh routes, an empty request
 * log and saved tokens.
 */
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "DictateCollector.h"
#include "FakeBackend.h"
#include "Services/Dictation/BackendDictateClient.h"
#include "Services/Dictation/MultipartBody.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using Replies = QList<fake::Reply>;
Q_DECLARE_METATYPE(Replies)

namespace {

// Builds a reply typed text/event-stream whose body goes out as the listed pieces, which lets rows
// split blocks at any byte.
fake::Reply stream(std::vector<fake::Reply::Piece> pieces, bool drop = false)
{
    fake::Reply r;
    r.contentType = "text/event-stream";
    r.pieces = std::move(pieces);
    r.dropAfterPieces = drop;
    return r;
}

// Frames one event as its event and data lines plus the blank line that ends the block, for
// example block("chunk", "{}") gives "event: chunk\ndata: {}\n\n".
QByteArray block(const char *name, const char *json)
{
    return QByteArray("event: ") + name + "\ndata: " + json + "\n\n";
}

const QByteArray kChunkA = block("chunk", R"({"delta":"Привет, "})");
const QByteArray kChunkB = block("chunk", R"({"delta":"мир."})");
// The done text equals the deltas of kChunkA and kChunkB joined, with a word count of 2.
const QByteArray kDone = block("done", R"({"text":"Привет, мир.","wordCount":2})");

} // namespace

class UploadTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    QTemporaryDir m_dir;
    QString m_file;
    QByteArray m_audio;

    // An empty file argument falls back to the recording written in initTestCase.
    std::shared_ptr<DictateOutcome> run(const QString &file = {})
    {
        auto out = std::make_shared<DictateOutcome>();
        collectDictate(BackendDictateClient::shared().dictate(file.isEmpty() ? m_file : file), out);
        // The QTRY macro returns on failure, so it sits in a void lambda; on timeout run still
        // returns the unfinished outcome and the failure is recorded.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(out->finished, 30000); }();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TalvonBackendURL", m_fake.baseUrl().toUtf8());
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("talvona-1700000000.m4a"));
        // The recording starts with NUL bytes and holds a CRLF and dashes before the filler, so it
        // must pass through the multipart body unchanged; the length is given explicitly because
        // the literal begins with NULs.
        m_audio = QByteArray("\x00\x00\x00\x1c"
                             "ftypM4A \r\n--x--\r\n",
                      22)
            + QByteArray(5000, '\x7f');
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_audio);
    }

    void cleanupTestCase()
    {
        // Idle keep-alive connections would hold the fake's shutdown for seconds.
        BackendDictateClient::shared().network()->clearConnectionCache();
        AuthSession::shared().network()->clearConnectionCache();
        // Gives the event loop a moment to act on the closed connections.
        QTest::qWait(50);
    }

    void init()
    {
        m_fake.resetRoutes();
        m_fake.clearRequests();
        // Tokens are saved again in each case because
        // signedOutFailsWithTheSessionsErrorAndSendsNothing clears them and a refresh replaces
        // them with access2.
        AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
        // Every case gets a refresh route that succeeds with new tokens;
        // failedRotationMeansTheSessionExpired registers a failing one over it.
        m_fake.on("POST", "/v1/auth/refresh",
            fake::Reply::json(200, R"({"accessToken":"access2","refreshToken":"refresh2"})"));
    }

    void replies_data()
    {
        QTest::addColumn<Replies>("replies"); // answers to successive uploads
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("uploads");

        QTest::newRow("streamed chunks then done")
            << Replies { stream({ { 0, block("status", R"({"stage":"transcribing"})") }, { 20, kChunkA },
                   { 20, kChunkB }, { 20, kDone } }) }
            << QStringList { "status(transcribing)", "chunk(Привет, )", "chunk(мир.)", "done(Привет, мир., 2)" }
            << "end" << 1;
        // kChunkA.left(9) ends inside the event name of the first line, and the second piece ends
        // inside the done block, so the client must hold partial lines across reads.
        QTest::newRow("blocks split across pieces")
            << Replies { stream(
                   { { 0, kChunkA.left(9) }, { 20, kChunkA.mid(9) + kDone.left(30) }, { 20, kDone.mid(30) } }) }
            << QStringList { "chunk(Привет, )", "done(Привет, мир., 2)" } << "end" << 1;
        // All three blocks arrive in one piece, and the chunk after done still must not appear.
        QTest::newRow("nothing after done is read")
            << Replies { stream({ { 0, kChunkA + kDone + kChunkB } }) }
            << QStringList { "chunk(Привет, )", "done(Привет, мир., 2)" } << "end" << 1;
        // The chunk after the error block is not emitted, and an error event counts as a normal
        // end, not as a failure.
        QTest::newRow("error event ends the stream normally")
            << Replies { stream(
                   { { 0, kChunkA }, { 20, block("error", R"({"code":"asr_failed","message":"Сбой"})") + kChunkB } }) }
            << QStringList { "chunk(Привет, )", "error(asr_failed, Сбой)" } << "end" << 1;
        QTest::newRow("CRLF framing") << Replies { stream({ { 0, "event: chunk\r\ndata: {\"delta\":\"a\"}\r\n\r\n" },
            { 20, "event: done\r\ndata: {\"text\":\"a\",\"wordCount\":1}\r\n\r\n" } }) }
                                      << QStringList { "chunk(a)", "done(a, 1)" } << "end" << 1;
        // chopped(2) removes the closing blank line, so only the end of the reply completes the
        // done block.
        QTest::newRow("last block without blank line")
            << Replies { stream({ { 0, kChunkA + kDone.chopped(2) } }) }
            << QStringList { "chunk(Привет, )", "done(Привет, мир., 2)" } << "end" << 1;
        // A reply that just stops after events still ends as end, with no done event.
        QTest::newRow("reply ends without done")
            << Replies { stream({ { 0, kChunkA } }) } << QStringList { "chunk(Привет, )" } << "end" << 1;
        QTest::newRow("500 with a message")
            << Replies { fake::Reply::json(500, R"({"code":"busy","message":"Сервер занят"})") } << QStringList {}
            << "client: Сервер занят" << 1;
        QTest::newRow("500 not JSON") << Replies { fake::Reply::json(500, "<html>oops</html>") } << QStringList {}
                                      << "client: HTTP 500" << 1;
        // A message next to a code of the wrong type is ignored, and the end falls back to the
        // status.
        QTest::newRow("500 with a wrongly typed field")
            << Replies { fake::Reply::json(500, R"({"code":5,"message":"x"})") } << QStringList {} << "client: HTTP 500"
            << 1;
        // An empty message is used as it is instead of the status, giving "client: " with nothing
        // after it.
        QTest::newRow("400 with an empty message")
            << Replies { fake::Reply::json(400, R"({"message":""})") } << QStringList {} << "client: " << 1;
        // Neither 204 nor a 201 carrying a valid done block counts as a successful stream.
        QTest::newRow("204") << Replies { fake::Reply::empty(204) } << QStringList {} << "client: HTTP 204" << 1;
        QTest::newRow("201 with events is still a failure")
            << Replies { fake::Reply::json(201, kDone) } << QStringList {} << "client: HTTP 201" << 1;
        // The 5000-byte pad pushes the JSON past 4096 bytes, so its message is not used.
        QTest::newRow("error body beyond 4096 bytes is cut") << Replies {
            fake::Reply::json(500, R"({"message":"Сервер занят","pad":")" + QByteArray(5000, 'x') + R"("})")
        } << QStringList {} << "client: HTTP 500" << 1;
        // The fake drops the connection while sending the error body, which ends as transport and
        // not as a client error.
        QTest::newRow("error body dropped mid-way") << Replies { [] {
            auto r = fake::Reply::json(500, QByteArray(200, 'x'));
            r.drop = true;
            return r;
        }() } << QStringList {} << "transport" << 1;
        // One refresh and one resend; the uploads column also yields the refresh count, uploads
        // minus one.
        QTest::newRow("401 then success")
            << Replies { fake::Reply::json(401, R"({"message":"expired"})"), stream({ { 0, kDone } }) }
            << QStringList { "done(Привет, мир., 2)" } << "end" << 2;
        // Only one refresh and one resend are made, and the second 401's message becomes the end.
        QTest::newRow("401 twice, with a message") << Replies { fake::Reply::json(401, R"({"message":"old"})"),
            fake::Reply::json(401, R"({"code":"unauthorized","message":"Нет доступа"})") }
                                                   << QStringList {} << "client: Нет доступа" << 2;
        QTest::newRow("401 twice, no body") << Replies { fake::Reply::empty(401), fake::Reply::empty(401) }
                                            << QStringList {} << "client: HTTP 401" << 2;
    }

    void replies()
    {
        QFETCH(Replies, replies);
        QFETCH(QStringList, events);
        QFETCH(QString, end);
        QFETCH(int, uploads);

        for (const auto &r : replies)
            m_fake.once("POST", "/v1/dictate", r);
        const auto out = run();
        QCOMPARE(out->events, events);
        QCOMPARE(out->end, end);
        QCOMPARE(m_fake.count("POST", "/v1/dictate"), uploads);
        QCOMPARE(m_fake.count("POST", "/v1/auth/refresh"), uploads - 1);
    }

    void requestCarriesTheRecordingAsOneFilePart()
    {
        m_fake.once("POST", "/v1/dictate", stream({ { 0, kDone } }));
        QCOMPARE(run()->end, QStringLiteral("end"));
        const auto reqs = m_fake.requests("POST", "/v1/dictate");
        QCOMPARE(reqs.size(), 1);
        const auto &r = reqs.first();
        QCOMPARE(r.header("Authorization"), QStringLiteral("Bearer access"));
        QVERIFY(!r.header("X-Hw").isEmpty());
        QCOMPARE(r.header("User-Agent"), QStringLiteral("Talvona-macOS/0.1"));
        QCOMPARE(r.header("Accept"), QStringLiteral("text/event-stream"));
        // The boundary is talvona- followed by 36 hex digits and dashes, and it is captured to
        // rebuild the expected body.
        const QRegularExpression re(QStringLiteral("^multipart/form-data; boundary=(talvona-[0-9A-F-]{36})$"));
        const auto m = re.match(r.header("Content-Type"));
        QVERIFY2(m.hasMatch(), qPrintable(r.header("Content-Type")));
        // The server parses the body as multipart: exactly one part, the recording unchanged.
        QCOMPARE(r.parts.size(), 1);
        QCOMPARE(r.parts[0].name, QStringLiteral("file"));
        QCOMPARE(r.parts[0].fileName, QStringLiteral("talvona-1700000000.m4a"));
        QCOMPARE(r.parts[0].contentType, QStringLiteral("audio/m4a"));
        QCOMPARE(r.parts[0].content, m_audio);
        // The sent Content-Length must equal the size of the body MultipartBody builds from the
        // same boundary, file name, type and bytes.
        const QByteArray expected = MultipartBody::build(m.captured(1), "talvona-1700000000.m4a", "audio/m4a", m_audio);
        QCOMPARE(r.header("Content-Length").toLongLong(), expected.size());
    }

    void resendAfter401UsesTheNewTokenAndANewBoundary()
    {
        m_fake.once("POST", "/v1/dictate", fake::Reply::empty(401));
        m_fake.once("POST", "/v1/dictate", stream({ { 0, kDone } }));
        QCOMPARE(run()->end, QStringLiteral("end"));
        const auto reqs = m_fake.requests("POST", "/v1/dictate");
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(reqs[0].header("Authorization"), QStringLiteral("Bearer access"));
        QCOMPARE(reqs[1].header("Authorization"), QStringLiteral("Bearer access2"));
        // Each send draws a new boundary, yet the fixed boundary length keeps the body size the
        // same.
        QVERIFY(reqs[0].header("Content-Type") != reqs[1].header("Content-Type"));
        QCOMPARE(reqs[1].body.size(), reqs[0].body.size());
    }

    void failedRotationMeansTheSessionExpired()
    {
        m_fake.on("POST", "/v1/auth/refresh", fake::Reply::json(500, "{}"));
        m_fake.once("POST", "/v1/dictate", fake::Reply::empty(401));
        // A failed refresh turns the 401 into the session-expired message, with no resend.
        QCOMPARE(run()->end, QStringLiteral("client: Сессия истекла. Войдите снова."));
        QCOMPARE(m_fake.count("POST", "/v1/dictate"), 1);
        QCOMPARE(m_fake.count("POST", "/v1/auth/refresh"), 1);
    }

    void signedOutFailsWithTheSessionsErrorAndSendsNothing()
    {
        AuthStore::shared().clear();
        // With no saved tokens the session's own error is passed through and no request leaves.
        QCOMPARE(run()->end, QStringLiteral("backend: not_logged_in"));
        QCOMPARE(m_fake.requests().size(), 0);
    }

    void unreadableRecordingSendsNothing()
    {
        const auto out = run(m_dir.filePath(QStringLiteral("missing.m4a")));
        // Any client error will do here; the point is that no request reaches the fake.
        QVERIFY2(out->end.startsWith(QStringLiteral("client: ")), qPrintable(out->end));
        QCOMPARE(m_fake.requests().size(), 0);
    }
};

TALVONA_TEST_MAIN(UploadTest)
#include "UploadTest.moc"
