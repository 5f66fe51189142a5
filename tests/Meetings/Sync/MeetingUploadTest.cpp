/*
 * Tests MeetingUploadClient, MeetingChunkBody, isTerminalUploadError and MeetingPoller against
 * fake::FakeBackend, with FakeMeetingBackend routes rebuilt before each test. A meeting is opened
 * through initiate and a recording is written to a temporary folder. upload splits the recording
 * into chunks sent as multipart bodies, skips chunks given as already uploaded and retries
 * failures by status, then sends one finalize with the totals. Tests also check which server
 * errors end an upload for good and that unsafe meeting ids never reach a request. They also check
 * that the poller follows status to DONE, fetches the full meeting once and stops.
 */
#include "Features/Meetings/Sync/MeetingChunkBody.h"
#include "Features/Meetings/Sync/MeetingPoller.h"
#include "Features/Meetings/Sync/MeetingUploadClient.h"
#include "Features/Meetings/Sync/MeetingUploadError.h"
#include "MeetingsSyncSupport.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using tasks::as;
using tasks::run;

class MeetingUploadTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<fake::FakeBackend> m_backend;
    std::unique_ptr<fake::FakeMeetingBackend> m_meetings;
    QTemporaryDir m_dir;
    // Shared by every test; its retry delay is set once in initTestCase.
    MeetingUploadClient m_client;

    QString opened()
    {
        auto out = run(m_client.initiate({}));
        // An empty id on failure makes the test fail at its own checks.
        return out.value ? out.value->meetingId : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = std::make_unique<fake::FakeBackend>();
        sessiontest::setUp(*m_backend);
        m_client.setRetryBaseDelay(5ms);
    }

    void init()
    {
        m_meetings.reset();
        m_backend->resetRoutes();
        // Cleared so that request counts cover only the current test.
        m_backend->clearRequests();
        m_meetings = std::make_unique<fake::FakeMeetingBackend>(*m_backend);
    }

    void chunkBodyByteForByte()
    {
        const QByteArray b = MeetingChunkBody::newBoundary();
        // A fixed prefix followed by 36 hexadecimal digits and dashes.
        QVERIFY(QRegularExpression(QStringLiteral("^----TalvonMeetingBoundary[0-9A-F-]{36}$"))
                    .match(QString::fromLatin1(b))
                    .hasMatch());
        // The chunkIndex part comes first, then the file part named chunk-<index>.bin, then the
        // closing boundary with its trailing dashes.
        QCOMPARE(MeetingChunkBody::build("B", 12, "xyz"),
            QByteArray("--B\r\nContent-Disposition: form-data; name=\"chunkIndex\"\r\n\r\n12\r\n--B\r\n"
                       "Content-Disposition: form-data; name=\"chunk\"; filename=\"chunk-12.bin\"\r\n"
                       "Content-Type: application/octet-stream\r\n\r\nxyz\r\n--B--\r\n"));
    }

    void initiateSendsOnlyWhatIsGiven()
    {
        QVERIFY(!opened().isEmpty());
        MeetingUploadClient::InitiateBody body;
        body.source = QStringLiteral("VOICE_NOTE");
        body.expectedDurationSec = 95;
        QVERIFY(!run(m_client.initiate(body)).error);
        const auto requests = m_backend->requests("POST", "/v1/meeting/initiate");
        QCOMPARE(requests.size(), 2);
        const QJsonObject first = sessiontest::jsonOf(requests[0].body);
        // An empty initiate body sends only the timezone.
        QCOMPARE(first.keys(), QStringList { "timezone" });
        QVERIFY(!first.value("timezone").toString().isEmpty());
        QVERIFY(requests[0].header("Authorization").startsWith("Bearer "));
        QCOMPARE(requests[0].header("Content-Type"), QStringLiteral("application/json"));
        // Fields left unset are left out, never sent as null.
        QVERIFY(!requests[1].body.contains("null"));
        QVERIFY(requests[1].body.contains("\"expectedDurationSec\":95"));
    }

    // 25 MiB in 10 MiB chunks: three chunk requests, byte-exact, then one finalize.
    void uploadsInChunksByteExact()
    {
        const QString id = opened();
        const QString path = m_dir.filePath("rec.m4a");
        // With 10 MiB chunks, 25 MiB splits into 10 + 10 + 5 MiB.
        const qint64 size = 25 * 1024 * 1024;
        const QByteArray bytes = meetingstest::writeRecording(path, size);
        QList<QPair<int, int>> progress;
        MeetingUploadClient::Upload up;
        up.meetingId = id;
        up.filePath = path;
        up.durationSec = 61;
        up.channelLayout = QStringLiteral("stereo");
        up.onProgress = [&](int done, int total) { progress.append({ done, total }); };
        auto out = run(m_client.upload(up));
        QVERIFY2(!out.error, qPrintable(sessiontest::describe(out.error)));
        QCOMPARE(out.value->uploaded, (QSet<int> { 0, 1, 2 }));
        QCOMPARE(meetingstest::postedChunks(*m_backend), (QList<int> { 0, 1, 2 }));
        const auto chunks = m_backend->requests("POST", "/v1/meeting/" + id + "/chunk");
        QCOMPARE(chunks[0].parts.size(), 2);
        for (int i = 0; i < 3; ++i) {
            // The order of the two parts is not assumed.
            const auto &part = chunks[i].parts[chunks[i].parts[0].name == "chunk" ? 0 : 1];
            QCOMPARE(part.fileName, QStringLiteral("chunk-%1.bin").arg(i));
            QCOMPARE(part.contentType, QStringLiteral("application/octet-stream"));
            QCOMPARE(
                part.content, bytes.mid(qint64(i) * MeetingUploadClient::chunkSize, MeetingUploadClient::chunkSize));
        }
        QCOMPARE(m_meetings->assembled(id), bytes);
        // Progress is reported after each chunk as done and total.
        QCOMPARE(progress, (QList<QPair<int, int>> { { 1, 3 }, { 2, 3 }, { 3, 3 } }));
        const auto finalize = m_backend->requests("POST", "/v1/meeting/" + id + "/finalize");
        QCOMPARE(finalize.size(), 1);
        // finalize sends exactly these four fields.
        QCOMPARE(sessiontest::jsonOf(finalize[0].body),
            QJsonObject(
                { { "totalChunks", 3 }, { "durationSec", 61 }, { "fileSize", size }, { "channelLayout", "stereo" } }));
        QVERIFY(m_meetings->meeting(id).finalized);
    }

    void geometryAndResume_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<int>>("held");
        QTest::addColumn<QList<int>>("posted");
        QTest::addColumn<QList<int>>("progressDone");
        const qint64 c = 64; // small chunks keep the table fast
        QTest::newRow("exactly one chunk") << c << QList<int>() << QList<int> { 0 } << QList<int> { 1 };
        // 65 bytes give chunk 0 with 64 bytes and chunk 1 with a single byte.
        QTest::newRow("one byte more") << c + 1 << QList<int>() << QList<int> { 0, 1 } << QList<int> { 1, 2 };
        // With 0 and 2 held, only 1 and 3 are posted; progress counts the held chunks as done, so
        // it reports 2 and then 4.
        QTest::newRow("0 and 2 held of 4")
            << 4 * c << QList<int> { 0, 2 } << QList<int> { 1, 3 } << QList<int> { 2, 4 };
        // With every chunk held nothing is posted and no progress is reported, yet finalize is
        // still sent.
        QTest::newRow("all held: finalize only") << 2 * c << QList<int> { 0, 1 } << QList<int>() << QList<int>();
    }

    void geometryAndResume()
    {
        QFETCH(qint64, size);
        QFETCH(QList<int>, held);
        QFETCH(QList<int>, posted);
        QFETCH(QList<int>, progressDone);
        const QString id = opened();
        const QString path = m_dir.filePath("small.m4a");
        const QByteArray bytes = meetingstest::writeRecording(path, size);
        // What the server holds already: sent before, outside this upload.
        for (int i : held)
            m_meetings->hold(id, i, bytes.mid(i * 64, 64));
        // Cleared so that the held chunks set up above are not counted as posted.
        m_backend->clearRequests();
        MeetingUploadClient::Upload up;
        up.meetingId = id;
        up.filePath = path;
        up.chunkSize = 64;
        up.alreadyUploaded = QSet<int>(held.begin(), held.end());
        QList<int> done;
        up.onProgress = [&](int d, int) { done.append(d); };
        auto out = run(m_client.upload(up));
        QVERIFY2(!out.error, qPrintable(sessiontest::describe(out.error)));
        QCOMPARE(meetingstest::postedChunks(*m_backend), posted);
        QCOMPARE(done, progressDone);
        QCOMPARE(m_meetings->assembled(id), bytes);
        QCOMPARE(sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/" + id + "/finalize").value(0).body)
                     .value("totalChunks")
                     .toInt(),
            int((size + 63) / 64));
    }

    // What one chunk's answers lead to: accepted after retries, or given up.
    void chunkFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("posts");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("status"); // of the thrown BackendError, 0 for other errors
        // A chunk failing twice with 500 succeeds on the third post.
        QTest::newRow("500 twice") << "500" << 2 << 3 << true << 0;
        // A chunk that always fails stops after five posts and surfaces the BackendError with
        // status 500.
        QTest::newRow("500 always") << "500" << 9 << 5 << false << 500;
        QTest::newRow("429 retried") << "429" << 1 << 2 << true << 0;
        QTest::newRow("408 retried") << "408" << 1 << 2 << true << 0;
        // 413 is not retried: one post, then the error.
        QTest::newRow("413 at once") << "413" << 9 << 1 << false << 413;
        // A lost reply is retried like a failed one.
        QTest::newRow("dropped reply") << "drop" << 2 << 3 << true << 0;
        QTest::newRow("received false retried") << "deny" << 1 << 2 << true << 0;
        // A chunk the server always reports as not received fails as chunkNotReceived after five
        // posts.
        QTest::newRow("received false always") << "deny" << 9 << 5 << false << 0;
    }

    void chunkFailures()
    {
        QFETCH(QString, fault);
        QFETCH(int, times);
        QFETCH(int, posts);
        QFETCH(bool, succeeds);
        QFETCH(int, status);
        const QString id = opened();
        const QString path = m_dir.filePath("f.m4a");
        // 200 bytes with a chunk size of 100 give chunks 0 and 1; every fault targets chunk 1.
        const QByteArray bytes = meetingstest::writeRecording(path, 200);
        if (fault == "drop")
            m_meetings->dropChunkReply(1, times);
        else if (fault == "deny")
            m_meetings->denyChunk(1, times);
        else
            m_meetings->failChunk(1, times, fake::Reply::json(fault.toInt(), R"({"code":"x","message":"m"})"));
        MeetingUploadClient::Upload up;
        up.meetingId = id;
        up.filePath = path;
        up.chunkSize = 100;
        auto out = run(m_client.upload(up));
        QCOMPARE(m_meetings->meeting(id).chunkPosts.value(1), posts);
        QCOMPARE(!out.error, succeeds);
        // finalize is sent only when every chunk was accepted.
        QCOMPARE(m_meetings->meeting(id).finalized, succeeds);
        if (succeeds)
            QCOMPARE(m_meetings->assembled(id), bytes);
        else if (status)
            QCOMPARE(as<BackendError>(out.error)->status, status);
        else
            QCOMPARE(as<MeetingUploadError>(out.error)->code, MeetingUploadError::chunkNotReceived);
    }

    void fileErrors()
    {
        const QString id = opened();
        MeetingUploadClient::Upload up;
        up.meetingId = id;
        up.filePath = m_dir.filePath("empty.m4a");
        meetingstest::writeRecording(up.filePath, 0);
        // A zero-byte file fails as emptyFile, a missing one as unreadableFile, and neither sends
        // a chunk.
        QCOMPARE(as<MeetingUploadError>(run(m_client.upload(up)).error)->code, MeetingUploadError::emptyFile);
        up.filePath = m_dir.filePath("missing.m4a");
        QCOMPARE(as<MeetingUploadError>(run(m_client.upload(up)).error)->code, MeetingUploadError::unreadableFile);
        QCOMPARE(m_backend->count("POST", "/v1/meeting/" + id + "/chunk"), 0);
    }

    void refusesUnsafeIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("encoded") << "%2e%2e";
        QTest::newRow("query") << "x?admin=1";
        QTest::newRow("overlong") << QString(300, QLatin1Char('a'));
    }

    // Neither a caller's id nor one the backend hands out reaches a URL.
    void refusesUnsafeIds()
    {
        QFETCH(QString, id);
        const QString path = m_dir.filePath("u.m4a");
        meetingstest::writeRecording(path, 10);
        MeetingUploadClient::Upload up;
        up.meetingId = id;
        up.filePath = path;
        QVERIFY(as<MeetingUploadError>(run(m_client.upload(up)).error));
        QVERIFY(as<MeetingUploadError>(run(m_client.reprocess(id)).error));
        // patchNoteDate must complete with false rather than an error; value_or(true) makes a
        // missing value fail the check.
        QVERIFY(!run(MeetingPoller::patchNoteDate(id, "2025-03-01")).value.value_or(true));
        // None of the three calls reached the backend.
        QCOMPARE(m_backend->requests().size(), 0);

        m_backend->once("POST", "/v1/meeting/initiate",
            fake::Reply::json(200, QJsonDocument(QJsonObject { { "meetingId", id } }).toJson()));
        // An unsafe id handed out by the backend is refused as a DecodingError.
        QVERIFY(as<DecodingError>(run(m_client.initiate({})).error));
    }

    void repliesWithoutUnusedFieldsStillSucceed()
    {
        // A reply holding only meetingId is enough for initiate.
        m_backend->once("POST", "/v1/meeting/initiate", fake::Reply::json(200, R"({"meetingId":"m-9"})"));
        auto out = run(m_client.initiate({}));
        QVERIFY(!out.error);
        QCOMPARE(out.value->meetingId, QStringLiteral("m-9"));
        m_backend->once("POST", "/v1/meeting/m-9/reprocess", fake::Reply::json(409, R"({"code":"invalid_state"})"));
        const auto e = as<BackendError>(run(m_client.reprocess("m-9")).error);
        // When the body has no message, the error reads HTTP 409.
        QCOMPARE(e->message, QStringLiteral("HTTP 409"));
    }

    void terminalRule_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("terminal");
        for (int s : { 400, 401, 403, 404, 413, 499 })
            QTest::addRow("%d", s) << s << "http_error" << true;
        for (int s : { 408, 429, 500, 503, 0 })
            QTest::addRow("%d", s) << s << "http_error" << false;
        QTest::newRow("409 invalid_state") << 409 << "invalid_state" << false;
        // Two codes override their status: invalid_state on 409 and too_many_in_flight on 400
        // leave the upload retryable, while session_expired on 401 stays terminal.
        QTest::newRow("400 too_many_in_flight") << 400 << "too_many_in_flight" << false;
        QTest::newRow("401 session_expired") << 401 << "session_expired" << true;
    }

    void terminalRule()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(bool, terminal);
        QCOMPARE(isTerminalUploadError(BackendError(status, code, QString())), terminal);
    }

    void pollerFollowsToDone()
    {
        const QString id = opened();
        const QString path = m_dir.filePath("p.m4a");
        meetingstest::writeRecording(path, 10);
        MeetingUploadClient::Upload up;
        up.meetingId = id;
        up.filePath = path;
        QVERIFY(!run(m_client.upload(up)).error);
        // Polls every 10 ms.
        MeetingPoller poller(id, 10ms);
        QStringList seen;
        std::optional<MeetingFullResponse> full;
        poller.start([&](const MeetingStatusResponse &s) { seen << meetingStatusRaw(s.status); },
            [&](const MeetingFullResponse &f) { full = f; }, [](std::exception_ptr) { QFAIL("failure"); });
        QTRY_VERIFY(full.has_value());
        // Each status is reported as it changes, ending at DONE, after which the full meeting
        // arrives.
        QCOMPARE(seen, (QStringList { "QUEUED", "TRANSCRIBING", "SUMMARIZING", "DONE" }));
        QVERIFY(!poller.isActive());
        QVERIFY(full->transcript);
        // The full meeting is fetched exactly once.
        QCOMPARE(m_backend->count("GET", "/v1/meeting/" + id), 1);
        run(MeetingPoller::ack(id));
        QVERIFY(m_meetings->meeting(id).acked);
    }

    void pollerStopsWhenTheMeetingIsUnknown()
    {
        MeetingPoller poller("no-such-meeting", 10ms);
        std::exception_ptr failure;
        poller.start([](const MeetingStatusResponse &) {}, [](const MeetingFullResponse &) {},
            [&](std::exception_ptr e) { failure = e; });
        QTRY_VERIFY(failure);
        // A 404 ends polling after a single status request, with no retry.
        QCOMPARE(as<BackendError>(failure)->status, 404);
        QVERIFY(!poller.isActive());
        QCOMPARE(m_backend->count("GET", "/v1/meeting/no-such-meeting/status"), 1);
    }
};

TALVONA_TEST_MAIN(MeetingUploadTest)
#include "MeetingUploadTest.moc"
