/*
 * Tests MeetingUploadQueue end to end on a MeetingStore over a temporary folder. Requests are
 * answered by fake::FakeBackend with FakeMeetingBackend routes, and reachability is driven through
 * a FakeReachabilitySource installed once for the whole run. makeQueue writes record files and
 * recordings before the store starts, so the queue finds them only through the store's scan. The
 * polling hand-off is captured in m_polled, and an id appears there only after its upload is
 * finalized. Tests drain the queue for different reasons and check the requests, the stored
 * record's upload state and the files left on disk.
 */
#include "Core/Net/NetworkMonitor.h"
#include "FakeReachabilitySource.h"
#include "Features/Meetings/Model/MeetingId.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "MeetingsSyncSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using Reason = MeetingUploadQueue::DrainReason;
using tasks::run;

class MeetingQueueTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<fake::FakeBackend> m_backend;
    std::unique_ptr<fake::FakeMeetingBackend> m_meetings;
    // Owned by ReachabilitySource after install; the test keeps this pointer only to push online
    // and offline changes.
    FakeReachabilitySource *m_network = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<MeetingUploadQueue> m_queue;
    // Ids the queue handed to polling, in order.
    QStringList m_polled;

    QString root() const { return m_dir->path() + QStringLiteral("/Meetings"); }

    // A store on a fresh folder holding `records` (with audio of `audioBytes`
    // each, when given), and a queue on it.
    void makeQueue(const QList<MeetingRecord> &records = {}, qint64 audioBytes = 300)
    {
        QDir().mkpath(root());
        // Taken by value so that localAudioPath can be set on the copy that is written.
        for (MeetingRecord r : records) {
            // With audioBytes at zero no recording is written, yet localAudioPath is still set,
            // which gives the missing-audio case.
            if (audioBytes > 0)
                meetingstest::writeRecording(root() + "/" + r.meetingId + ".m4a", audioBytes);
            r.localAudioPath = root() + "/" + r.meetingId + ".m4a";
            QFile f(root() + "/" + r.meetingId + ".json");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(r.toFileBytes());
        }
        m_store = std::make_unique<MeetingStore>(root());
        MeetingUploadClient client;
        // A 5 ms retry base keeps the retries in these tests short.
        client.setRetryBaseDelay(5ms);
        m_queue = std::make_unique<MeetingUploadQueue>(*m_store, client);
        m_queue->setStartPolling([this](const QString &id) { m_polled << id; });
        // A fixed profile id, which the initiate request must carry.
        m_queue->setProfileIdProvider([] { return std::optional<QString>(QStringLiteral("profile-1")); });
    }

    static MeetingRecord pendingLocal(MeetingSource source = MeetingSource::voiceNote)
    {
        // Created a minute ago under a local id, with upload state pending, so a drain must open
        // it on the backend first.
        MeetingRecord r(MeetingId::makeLocal(), MeetingStatus::UPLOADING, QDateTime::currentDateTimeUtc().addSecs(-60),
            0, QStringLiteral("ru"), std::nullopt, source);
        r.serverInitiated = false;
        r.uploadState = UploadState::pending;
        r.noteDate = QStringLiteral("2025-03-01");
        return r;
    }

    // Opens a meeting on the stand-in and returns a pending record for it.
    MeetingRecord pendingOpened(int durationSeconds = 42)
    {
        MeetingUploadClient client;
        // The id comes from a real initiate, so the record already belongs to an opened meeting.
        const QString id = run(client.initiate({})).value->meetingId;
        MeetingRecord r(id, MeetingStatus::UPLOADING, QDateTime::currentDateTimeUtc(), durationSeconds);
        r.uploadState = UploadState::pending;
        return r;
    }

    bool passDone()
    {
        QSignalSpy spy(m_queue.get(), &MeetingUploadQueue::passFinished);
        // Returns at once when no pass is running; otherwise it waits for the current pass to
        // finish.
        return !m_queue->isBusy() || spy.wait(20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        auto source = std::make_unique<FakeReachabilitySource>();
        m_network = source.get();
        // The raw pointer is taken before ownership moves into install.
        ReachabilitySource::install(std::move(source));
        NetworkMonitor::shared().start();
        m_backend = std::make_unique<fake::FakeBackend>();
        sessiontest::setUp(*m_backend);
    }

    void init()
    {
        // The queue goes before the store it was built on, and both before the meeting routes are
        // rebuilt.
        m_queue.reset();
        m_store.reset();
        m_meetings.reset();
        // Routes and recorded requests are cleared so that each test counts only its own calls.
        m_backend->resetRoutes();
        m_backend->clearRequests();
        m_meetings = std::make_unique<fake::FakeMeetingBackend>(*m_backend);
        m_dir = std::make_unique<QTemporaryDir>();
        m_polled.clear();
    }

    // A recording made offline: opened on the backend, moved to the server's
    // id, uploaded, finalized and handed to polling.
    void localRecordIsOpenedMovedAndUploaded()
    {
        const MeetingRecord local = pendingLocal();
        makeQueue({ local });
        m_queue->drain(Reason::launch);
        // mtg-1 is the id the backend returned for initiate; the local record must end up under
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(m_polled, QStringList { "mtg-1" }, 20000);

        const QJsonObject initiate = sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/initiate")[0].body);
        QCOMPARE(initiate.value("source").toString(), QStringLiteral("VOICE_NOTE"));
        QCOMPARE(initiate.value("noteDate").toString(), QStringLiteral("2025-03-01"));
        QCOMPARE(initiate.value("profileId").toString(), QStringLiteral("profile-1"));
        // No expected duration is sent for this record.
        QVERIFY(!initiate.contains("expectedDurationSec"));
        const QJsonObject finalize
            = sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/mtg-1/finalize")[0].body);
        QCOMPARE(finalize.value("durationSec").toInt(), 1);
        QCOMPARE(finalize.value("channelLayout").toString(), QStringLiteral("mono"));

        const MeetingRecord r = *m_store->record("mtg-1");
        QCOMPARE(r.status, MeetingStatus::QUEUED);
        QCOMPARE(r.serverInitiated, true);
        QVERIFY(!r.uploadState);
        QVERIFY(!r.uploadedChunks);
        QCOMPARE(r.localAudioPath, root() + "/mtg-1.m4a");
        // createdAt is kept but its milliseconds are dropped: a time of 12:00:05.734 is stored as
        // 12:00:05.000.
        QCOMPARE(r.createdAt, local.createdAt.addMSecs(-local.createdAt.time().msec()));
        QVERIFY(!m_store->record(local.meetingId));
        // The local id's files are gone; only the renamed record and recording remain.
        QCOMPARE(QDir(root()).entryList(QDir::Files, QDir::Name), (QStringList { "mtg-1.json", "mtg-1.m4a" }));
    }

    // Offline nothing is sent; when the network returns the queue uploads by itself.
    void offlineThenOnline()
    {
        const MeetingRecord local = pendingLocal(MeetingSource::call);
        makeQueue({ local });
        m_network->push(false);
        // QTRY waits because the monitor takes up the pushed change asynchronously.
        QTRY_VERIFY(!NetworkMonitor::shared().isOnline());
        m_queue->drain(Reason::launch);
        // Queuing the record while offline must not send anything either.
        run(m_queue->enqueuePending(local.meetingId));
        QTest::qWait(50);
        QCOMPARE(m_backend->requests().size(), 0);
        QCOMPARE(m_store->record(local.meetingId)->uploadState, UploadState::pending);

        m_network->push(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_polled.size(), 1, 20000);
        // The upload was started by the network coming back, not by the earlier drain.
        QCOMPARE(m_queue->lastReason(), Reason::networkRestored);
        QVERIFY(m_meetings->meeting(m_polled[0]).finalized);
        // A call recording sends no source field, unlike the voice note, which sends VOICE_NOTE.
        QVERIFY(!sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/initiate")[0].body).contains("source"));
    }

    // The connection drops at the second chunk until the pass gives up; the next
    // pass sends only what the server has not confirmed.
    void droppedUploadResumesFromHeldChunks()
    {
        const MeetingRecord r = pendingOpened();
        // 25 MiB gives chunks 0, 1 and 2.
        makeQueue({ r }, 25 * 1024 * 1024);
        const QByteArray audio = [&] {
            QFile f(root() + "/" + r.meetingId + ".m4a");
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // Chunk 1 fails five times with 503, so the first pass gives up on it while chunk 0 stays
        // confirmed.
        m_meetings->failChunk(1, 5, fake::Reply::json(503, R"({"code":"unavailable"})"));
        m_queue->drain(Reason::launch);
        QVERIFY(passDone());
        QTRY_COMPARE(m_store->record(r.meetingId)->uploadState, UploadState::pending);
        // The pass returns the record to pending and keeps the confirmed chunk 0.
        QCOMPARE(m_store->record(r.meetingId)->uploadedChunks, QList<int> { 0 });
        QVERIFY(m_polled.isEmpty());

        m_queue->drain(Reason::manual);
        QTRY_COMPARE_WITH_TIMEOUT(m_polled, QStringList { r.meetingId }, 20000);
        const auto posts = m_meetings->meeting(r.meetingId).chunkPosts;
        QCOMPARE(posts.value(0), 1);
        // Chunk 1 was posted six times: five failures, then the success in the second pass; chunks
        // 0 and 2 were each posted once.
        QCOMPARE(posts.value(1), 6);
        QCOMPARE(posts.value(2), 1);
        QCOMPARE(m_meetings->assembled(r.meetingId), audio);
        // finalize carries the 42 seconds given to pendingOpened.
        QCOMPARE(sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/" + r.meetingId + "/finalize")[0].body)
                     .value("durationSec")
                     .toInt(),
            42);
    }

    // Left "uploading" by a process that ended mid-upload, and drained before
    // the store's scan finished: taken up all the same.
    void interruptedUploadIsTakenUpAtLaunch()
    {
        MeetingRecord r = pendingOpened();
        // Stored as uploading, as a process that ended mid-upload would leave it.
        r.uploadState = UploadState::uploading;
        makeQueue({ r });
        // The drain below runs before the store's scan has finished.
        QVERIFY(!m_store->didLoad());
        m_queue->drain(Reason::launch);
        QTRY_COMPARE_WITH_TIMEOUT(m_polled, QStringList { r.meetingId }, 20000);
        // A finished upload clears the upload state.
        QVERIFY(!m_store->record(r.meetingId)->uploadState);
    }

    void missingAudioGivesUp()
    {
        makeQueue({ pendingLocal() }, 0);
        m_queue->drain(Reason::manual);
        QVERIFY(passDone());
        const MeetingRecord r = m_store->meetings().value(0);
        // Without audio the record becomes terminal and FAILED, with a fixed message and no
        // request at all.
        QTRY_COMPARE(m_store->meetings().value(0).uploadState, UploadState::failedTerminal);
        QCOMPARE(m_store->meetings().value(0).status, MeetingStatus::FAILED);
        QCOMPARE(m_store->meetings().value(0).failureMessage, QStringLiteral("Аудио удалено — загрузка невозможна"));
        QCOMPARE(m_backend->requests().size(), 0);
    }

    void failureOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<UploadState>("state");
        QTest::addColumn<bool>("serverInitiated");
        QTest::newRow("413 terminal") << 413 << "too_large" << UploadState::failedTerminal << true;
        QTest::newRow("503 later") << 503 << "unavailable" << UploadState::pending << true;
        QTest::newRow("429 later") << 429 << "slow_down" << UploadState::pending << true;
        // 409 invalid_state makes the record local again and keeps it pending, so the meeting is
        // opened anew.
        QTest::newRow("409 invalid_state reopens") << 409 << "invalid_state" << UploadState::pending << false;
    }

    void failureOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(UploadState, state);
        QFETCH(bool, serverInitiated);
        MeetingRecord r = pendingOpened();
        // An empty list rather than none, so clearing it on 409 can be told apart.
        r.uploadedChunks = QList<int> {};
        makeQueue({ r });
        // Chunk 0 fails 99 times, which covers every attempt in the pass.
        m_meetings->failChunk(0, 99,
            fake::Reply::json(
                status, QJsonDocument(QJsonObject { { "code", code }, { "message", "Нельзя" } }).toJson()));
        m_queue->drain(Reason::manual);
        QVERIFY(passDone());
        // Waits until the pass has written its outcome to the store.
        QTRY_VERIFY(m_store->record(r.meetingId)->uploadState != UploadState::uploading);
        const MeetingRecord after = *m_store->record(r.meetingId);
        QCOMPARE(after.uploadState, state);
        QCOMPARE(after.isServerInitiated(), serverInitiated);
        if (state == UploadState::failedTerminal) {
            QCOMPARE(after.status, MeetingStatus::FAILED);
            QCOMPARE(after.failureCode, code);
            QCOMPARE(after.failureMessage, QStringLiteral("Нельзя"));
        }
        // A reopened record also loses its confirmed chunks.
        if (!serverInitiated)
            QVERIFY(!after.uploadedChunks);
        QVERIFY(m_polled.isEmpty());
    }

    // Start-up and network regained at once: one meeting opened, each chunk once.
    void twoDrainsNeverUploadTwice()
    {
        makeQueue({ pendingLocal() });
        m_queue->drain(Reason::launch);
        m_queue->drain(Reason::networkRestored);
        // Three drains back to back must share one pass of work.
        m_queue->drain(Reason::manual);
        QTRY_COMPARE_WITH_TIMEOUT(m_polled.size(), 1, 20000);
        QTRY_VERIFY(!m_queue->isBusy());
        QCOMPARE(m_meetings->initiateCount(), 1);
        // The 300-byte recording fits one chunk, and that chunk is posted once.
        QCOMPARE(meetingstest::postedChunks(*m_backend), QList<int> { 0 });
        QCOMPARE(m_backend->count("POST", "/v1/meeting/mtg-1/finalize"), 1);
    }
};

TALVONA_TEST_MAIN(MeetingQueueTest)
#include "MeetingQueueTest.moc"
