// What the meetings do at start-up: recordings that a crash interrupted are
// repaired, kept as stored meetings and uploaded to the stand-in backend by
// the launch pass; what cannot be recovered, or belongs to this run, stays
// untouched.
#include "Features/Meetings/Capture/MeetingStartup.h"
#include "../Sync/MeetingsSyncSupport.h"
#include "Core/Audio/AacFileWriter.h"
#include "Core/Net/NetworkMonitor.h"
#include "FakeReachabilitySource.h"
#include "Features/Meetings/Capture/M4aRemuxer.h"
#include "Features/Meetings/Capture/MeetingRecorder.h"
#include "Features/Meetings/Model/MeetingId.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "M4aProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

using namespace std::chrono_literals;
using tasks::run;

Q_DECLARE_METATYPE(std::optional<UploadState>)
Q_DECLARE_METATYPE(MeetingStatus)

namespace {

// What a recording killed mid-way leaves: a fragmented file of `seconds`
// (a 300 Hz tone on channel 0, 1000 Hz on channel 1), its last fragment cut
// short, last written a minute ago.
void writeInterrupted(const QString &path, int seconds, int channels)
{
    AacFileWriter writer;
    AacFileWriter::Settings settings;
    settings.channels = channels;
    settings.bitRates = { channels == 2 ? 64000 : 48000 };
    settings.fragmentSeconds = 1.0;
    writer.open(path, settings);
    const int frames = 16000 * seconds;
    std::vector<float> block(size_t(320 * channels));
    for (int done = 0; done < frames; done += 320) {
        for (int i = 0; i < 320; ++i) {
            const double t = double(done + i) / 16000;
            block[size_t(i * channels)] = 0.3f * float(std::sin(2 * M_PI * 300 * t));
            if (channels == 2)
                block[size_t(i * channels + 1)] = 0.2f * float(std::sin(2 * M_PI * 1000 * t));
        }
        writer.write(block.data(), 320);
    }
    writer.finish();
    QFile::resize(path, QFileInfo(path).size() - 300);
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
}

QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class MeetingStartupTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<fake::FakeBackend> m_backend;
    std::unique_ptr<fake::FakeMeetingBackend> m_meetings;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<MeetingUploadQueue> m_queue;
    std::unique_ptr<MeetingStartup> m_startup;
    QStringList m_polled;

    QString root() const { return m_dir->path() + QStringLiteral("/Meetings"); }
    QString audio(const QString &id) const { return root() + "/" + id + ".m4a"; }

    void writeRecord(const MeetingRecord &r)
    {
        QFile f(root() + "/" + r.meetingId + ".json");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(r.toFileBytes());
    }

    // The store, the queue and the start-up on the folder as it is now; runs
    // the start-up to its end.
    void startUp()
    {
        m_store = std::make_unique<MeetingStore>(root());
        MeetingUploadClient client;
        client.setRetryBaseDelay(5ms);
        m_queue = std::make_unique<MeetingUploadQueue>(*m_store, client);
        m_startup = std::make_unique<MeetingStartup>(*m_store, *m_queue);
        MeetingStartup::Hooks hooks;
        hooks.destinationProfileId = [] { return std::optional<QString>(); };
        hooks.startStatusPolling = [this](const QString &id) { m_polled << id; };
        m_startup->setHooks(std::move(hooks));
        QSignalSpy finished(m_startup.get(), &MeetingStartup::finished);
        m_startup->start();
        QVERIFY(finished.wait(20000));
        QVERIFY(m_startup->isFinished());
    }

    bool passDone()
    {
        QSignalSpy spy(m_queue.get(), &MeetingUploadQueue::passFinished);
        return !m_queue->isBusy() || spy.wait(20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        ReachabilitySource::install(std::make_unique<FakeReachabilitySource>());
        NetworkMonitor::shared().start();
        m_backend = std::make_unique<fake::FakeBackend>();
        sessiontest::setUp(*m_backend);
    }

    void init()
    {
        m_startup.reset();
        m_queue.reset();
        m_store.reset();
        m_meetings.reset();
        m_backend->resetRoutes();
        m_backend->clearRequests();
        m_meetings = std::make_unique<fake::FakeMeetingBackend>(*m_backend);
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(root());
        m_polled.clear();
    }

    // Only the audio is left: a record is made from what the file tells and
    // the launch pass opens the meeting and uploads the repaired file.
    void orphanRecordingIsKeptAndUploaded_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("source"); // sent with initiate; empty: none (a call)
        QTest::addColumn<QString>("layout");
        QTest::newRow("call") << 2 << QString() << "stereo";
        QTest::newRow("voice note") << 1 << "VOICE_NOTE"
                                    << "mono";
    }
    void orphanRecordingIsKeptAndUploaded()
    {
        QFETCH(int, channels);
        QFETCH(QString, source);
        QFETCH(QString, layout);
        const QString local = MeetingId::makeLocal();
        writeInterrupted(audio(local), 4, channels);
        QVERIFY(MeetingRecorder::needsRecovery(audio(local)));

        startUp();
        QCOMPARE(m_startup->recovered(), QStringList { local });
        QTRY_COMPARE_WITH_TIMEOUT(m_polled, QStringList { "mtg-1" }, 20000);
        QVERIFY(passDone());

        QVERIFY(!m_store->record(local));
        QVERIFY(!QFile::exists(audio(local)));
        const MeetingRecord r = *m_store->record("mtg-1");
        QCOMPARE(r.status, MeetingStatus::QUEUED);
        QVERIFY(!r.uploadState);
        QCOMPARE(r.channelLayout, layout);
        QVERIFY2(r.durationSeconds >= 3 && r.durationSeconds <= 4, qPrintable(QString::number(r.durationSeconds)));

        // What went up is the repaired, standard file, byte for byte.
        QVERIFY(!M4aRemuxer::isFragmented(audio("mtg-1")));
        QCOMPARE(m_meetings->assembled("mtg-1"), contentsOf(audio("mtg-1")));
        const M4aProbe p = M4aProbe::read(audio("mtg-1"), true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.channels, channels);
        QCOMPARE(p.dominantHz(0, 0.5), 300.0);
        const QJsonObject initiate = sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/initiate")[0].body);
        QCOMPARE(initiate.value("source").toString(), source);
        const QJsonObject finalize
            = sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/mtg-1/finalize")[0].body);
        QCOMPARE(finalize.value("channelLayout").toString(), layout);
        QCOMPARE(finalize.value("durationSec").toInt(), int(r.durationSeconds));
    }

    // A record made when the recording began, already opened on the backend:
    // the repaired file goes up under its id unless the upload was refused for
    // good; a meeting the server already has is never sent again.
    void recordOfInterruptedRecording_data()
    {
        QTest::addColumn<std::optional<UploadState>>("state");
        QTest::addColumn<MeetingStatus>("status");
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("never queued") << std::optional<UploadState>() << MeetingStatus::UPLOADING << true;
        QTest::newRow("pending") << std::optional<UploadState>(UploadState::pending) << MeetingStatus::UPLOADING
                                 << true;
        QTest::newRow("left uploading") << std::optional<UploadState>(UploadState::uploading)
                                        << MeetingStatus::UPLOADING << true;
        QTest::newRow("refused for good")
            << std::optional<UploadState>(UploadState::failedTerminal) << MeetingStatus::FAILED << false;
        QTest::newRow("server has it") << std::optional<UploadState>() << MeetingStatus::QUEUED << false;
    }
    void recordOfInterruptedRecording()
    {
        QFETCH(std::optional<UploadState>, state);
        QFETCH(MeetingStatus, status);
        QFETCH(bool, uploaded);
        MeetingUploadClient client;
        const QString id = run(client.initiate({})).value->meetingId;
        m_backend->clearRequests();
        MeetingRecord r(id, status, QDateTime::currentDateTimeUtc().addSecs(-120), 0, QStringLiteral("ru"),
            QStringLiteral("Zoom"), MeetingSource::call);
        r.uploadState = state;
        writeRecord(r);
        writeInterrupted(audio(id), 3, 2);

        startUp();
        QVERIFY(!M4aRemuxer::isFragmented(audio(id)));
        if (uploaded) {
            QTRY_COMPARE_WITH_TIMEOUT(m_polled, QStringList { id }, 20000);
            QCOMPARE(m_meetings->initiateCount(), 1);
            QCOMPARE(m_meetings->assembled(id), contentsOf(audio(id)));
            const MeetingRecord after = *m_store->record(id);
            QCOMPARE(after.status, MeetingStatus::QUEUED);
            QCOMPARE(after.appName, QStringLiteral("Zoom"));
            QVERIFY(after.durationSeconds >= 2);
        } else {
            QVERIFY(passDone());
            QTest::qWait(100);
            QCOMPARE(m_backend->requests().size(), 0);
            QCOMPARE(m_store->record(id)->uploadState, state);
            QCOMPARE(m_store->record(id)->status, status);
        }
    }

    // Nothing to recover (the file ends before its first fragment), and a file
    // written since start-up (a recording of this run): both stay as they
    // are, no record is made and nothing is sent.
    void whatIsLeftAlone()
    {
        const QString empty = MeetingId::makeLocal();
        writeInterrupted(audio(empty), 3, 2);
        const QByteArray whole = contentsOf(audio(empty));
        const qsizetype firstFragment = whole.indexOf("moof") - 4;
        QVERIFY(firstFragment > 0);
        QVERIFY(QFile::resize(audio(empty), firstFragment));
        QVERIFY(MeetingRecorder::needsRecovery(audio(empty)));
        const QByteArray header = contentsOf(audio(empty));

        const QString live = MeetingId::makeLocal();
        writeInterrupted(audio(live), 2, 2);
        {
            QFile f(audio(live));
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        }
        const QByteArray liveBytes = contentsOf(audio(live));

        startUp();
        QVERIFY(passDone());
        QVERIFY(m_startup->recovered().isEmpty());
        QVERIFY(m_store->meetings().isEmpty());
        QCOMPARE(contentsOf(audio(empty)), header);
        QCOMPARE(contentsOf(audio(live)), liveBytes);
        QCOMPARE(m_backend->requests().size(), 0);
    }
};

TALVONA_TEST_MAIN(MeetingStartupTest)
#include "MeetingStartupTest.moc"
