/*
 * Tests MeetingCoordinator, which takes a meeting recording from begin through consent,
 * screen-sound permission, profile picker and a three-second countdown, then recording, stopping,
 * chunked upload, polling and storing the results. It also covers cancel, queueing when offline,
 * resubmission, summary regeneration and the heartbeat stop. make() builds a fresh MeetingStore,
 * MeetingUploadQueue and coordinator, wired to a DrivenClock, a FakeRecorder and lambdas over the
 * test's fields, while FakeBackend and FakeMeetingBackend answer the HTTP requests. Every phase is
 * logged as text through describePhase, init resets all per-test state, and cleanup waits so that
 * late replies do not reach the next test.
 */
#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "../Sync/MeetingsSyncSupport.h"
#include "Core/Net/NetworkMonitor.h"
#include "DrivenClock.h"
#include "FakeAudioCapture.h"
#include "FakeReachabilitySource.h"
#include "Features/Meetings/Capture/MeetingHeartbeatMonitor.h"
#include "Features/Meetings/Capture/MeetingRecorderError.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "M4aProbe.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"

#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>

using namespace std::chrono_literals;
using Phase = MeetingCoordinator::Phase;
using K = Phase::Kind;
using tasks::run;

namespace {

// The recording as the coordinator sees it: start writes the file, stop hands
// it over, cancel deletes a running one. Starts and stops can be held open,
// so that a cancel can arrive in the middle.
class FakeRecorder
{
public:
    // The order of start, stop and cancel calls; tests compare it to expected lists.
    QStringList log;
    // Keeps start() sleeping in 5 ms steps until cancel() is called, so a cancel can land in the
    // middle of a start.
    bool holdStart = false;
    bool holdStop = false;
    // When set, start() throws a runtime_error with this text once any hold is over.
    std::optional<QString> startError;
    qint64 bytes = 300;
    // What the fourth recorder operation reports as elapsed seconds.
    double elapsed = 12.7;
    // True only between a successful start and the next stop or cancel.
    bool recording = false;
    QString path;

    // Lambdas in the order start, stop, cancel, elapsed. They capture this, so the FakeRecorder
    // must outlive the coordinator; init resets m_c before it replaces m_rec.
    MeetingCoordinator::Recorder ops()
    {
        return { [this](QString p) { return start(std::move(p)); }, [this] { return stop(); },
            [this] { return cancel(); }, [this] { return elapsed; } };
    }

private:
    bool m_cancel = false;

    QCoro::Task<void> start(QString p)
    {
        log << QStringLiteral("start");
        path = p;
        // Cleared on each start, so a cancel of an earlier run does not abort this one.
        m_cancel = false;
        while (holdStart && !m_cancel)
            co_await QCoro::sleepFor(5ms);
        // A cancel during the hold wins over startError and surfaces as a canceled
        // MeetingRecorderError.
        if (m_cancel)
            throw MeetingRecorderError(MeetingRecorderError::Kind::canceled);
        if (startError)
            throw std::runtime_error(startError->toStdString());
        // The file is written only after the hold and the error checks, so a canceled or failed
        // start leaves no audio.
        meetingstest::writeRecording(p, bytes);
        recording = true;
    }

    QCoro::Task<QString> stop()
    {
        log << QStringLiteral("stop");
        // Stop without a running recording throws notRecording.
        if (!recording)
            throw MeetingRecorderError(MeetingRecorderError::Kind::notRecording);
        while (holdStop && !m_cancel)
            co_await QCoro::sleepFor(5ms);
        // Returns the path given to start.
        recording = false;
        co_return path;
    }

    QCoro::Task<void> cancel()
    {
        log << QStringLiteral("cancel");
        m_cancel = true;
        // The file is removed only while recording; a cancel during a held start has no file to
        // remove.
        if (recording)
            QFile::remove(path);
        recording = false;
        co_return;
    }
};

// Renders a phase as its name plus the detail tests check: three seconds left give "countdown3",
// and progress 1/3 gives "uploading(0.333)".
QString describePhase(const Phase &p)
{
    // Indexed by int(kind), so the order must match the enumerators of Phase::Kind.
    static const char *names[] = { "countdown", "recording", "uploading", "processing", "done", "failed", "idle",
        "consent", "waitingForScreenPermission", "profilePicker", "stopping", "uploadPending", "canceled" };
    QString s = QString::fromLatin1(names[int(p.kind)]);
    if (p.kind == K::countdown)
        s += QString::number(p.secondsRemaining);
    if (p.kind == K::uploading)
        s += QStringLiteral("(%1)").arg(p.progress, 0, 'f', 3);
    if (p.kind == K::processing)
        s += QStringLiteral("(%1)").arg(meetingStatusRaw(p.serverStatus));
    if (p.kind == K::failed)
        s += QStringLiteral("(%1)").arg(p.message);
    if (p.kind == K::done)
        s += QStringLiteral("(%1)").arg(p.meetingId);
    return s;
}

} // namespace

class MeetingCoordinatorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<fake::FakeBackend> m_backend;
    std::unique_ptr<fake::FakeMeetingBackend> m_meetings;
    // Raw pointers into the objects handed to install() in initTestCase, kept so tests can drive
    // them.
    FakeReachabilitySource *m_network = nullptr;
    FakeAudioCapture *m_capture = nullptr;
    // The program's own sound-server lookup and file measuring instead of stubs.
    bool m_realSystem = false;
    // When true, make() leaves env.recorder unset.
    bool m_realRecorder = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<MeetingUploadQueue> m_queue;
    std::unique_ptr<DrivenClock> m_clock;
    std::unique_ptr<FakeRecorder> m_rec;
    std::unique_ptr<MeetingCoordinator> m_c;
    // Every phase the coordinator emitted, in order, as describePhase text.
    QStringList m_phases;

    // The system-audio stand-in.
    bool m_cached = true;
    // Result of the asynchronous system-sound check; m_cached is the synchronous one.
    bool m_probe = true;
    // Counts calls of systemAudio.request.
    int m_requests = 0;
    // When set, findSource throws with this text.
    std::optional<QString> m_sourceError;
    QString m_source = QStringLiteral("alsa_output.pci.monitor");

    // Back the Profiles callbacks; m_selected is empty while no profile is chosen.
    QList<MeetingCoordinator::DestinationProfile> m_profileList;
    QString m_selected;

    QString root() const { return m_dir->path() + QStringLiteral("/Meetings"); }
    // Includes hidden files, sorted by name, so an empty list shows nothing was left behind.
    QStringList files() const { return QDir(root()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    Phase phase() const { return m_c->phase(); }

    // Records are written as JSON files before the store exists, so the store loads them as
    // existing meetings.
    void make(std::chrono::milliseconds pollInterval = 20ms, QList<MeetingRecord> records = {})
    {
        QDir().mkpath(root());
        for (const MeetingRecord &r : records) {
            QFile f(root() + "/" + r.meetingId + ".json");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(r.toFileBytes());
        }
        m_store = std::make_unique<MeetingStore>(root());
        MeetingUploadClient client;
        // A 5 ms retry base keeps upload retries short in tests.
        client.setRetryBaseDelay(5ms);
        m_queue = std::make_unique<MeetingUploadQueue>(*m_store, client);
        MeetingCoordinator::Environment env;
        env.clock = m_clock.get();
        env.store = m_store.get();
        env.queue = m_queue.get();
        env.pollInterval = pollInterval;
        // Each system-sound hook reads the test's fields at call time, so a test can change them
        // after make().
        env.systemAudio.isGrantedCached = [this] { return m_cached; };
        env.systemAudio.probe = [this]() -> QCoro::Task<bool> { co_return m_probe; };
        env.systemAudio.request = [this] { ++m_requests; };
        env.systemAudio.resetMonitor = [] {};
        // Replaced only when the real lookup through FakeAudioCapture is not wanted.
        if (!m_realSystem)
            env.systemAudio.findSource = [this]() -> QCoro::Task<QString> {
                if (m_sourceError)
                    throw std::runtime_error(m_sourceError->toStdString());
                // A copy: g++ 12 moves from a member named in co_return.
                QString source = m_source;
                co_return source;
            };
        if (!m_realRecorder)
            env.recorder = m_rec->ops();
        if (!m_realSystem)
            env.channelLayoutOf = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("stereo"); };
        m_c = std::make_unique<MeetingCoordinator>(env);
        m_c->uploader().setRetryBaseDelay(5ms);
        MeetingCoordinator::Profiles profiles;
        profiles.list = [this] { return m_profileList; };
        profiles.select = [this](const QString &id) { m_selected = id; };
        // No effective id while nothing is selected.
        profiles.effectiveId
            = [this] { return m_selected.isEmpty() ? std::optional<QString>() : std::optional<QString>(m_selected); };
        // The name of the selected profile, else the first profile's name, else none. With p1 and
        // p2 and nothing chosen this gives "Команда 1".
        profiles.selectedOrDefaultName = [this]() -> std::optional<QString> {
            for (const auto &p : m_profileList) {
                if (p.id == m_selected)
                    return p.name;
            }
            return m_profileList.isEmpty() ? std::nullopt : std::optional<QString>(m_profileList.first().name);
        };
        m_c->setProfiles(profiles);
        // Logs every phase change into m_phases.
        connect(m_c.get(), &MeetingCoordinator::phaseChanged, this,
            [this](const Phase &p) { m_phases << describePhase(p); });
        // Waits until the store has loaded the records written above.
        QVERIFY(run(m_store->waitUntilLoaded()).done);
    }

    // From idle to a running recording.
    void toRecording()
    {
        m_c->begin();
        QTRY_COMPARE(describePhase(phase()), QStringLiteral("countdown3"));
        // Three one-second ticks take the countdown to its end and start the recording.
        m_clock->advance(3000);
        QTRY_COMPARE_WITH_TIMEOUT(phase().kind, K::recording, 10000);
    }

    MeetingRecord inFlight(const QString &id, MeetingStatus status = MeetingStatus::QUEUED)
    {
        // Created ten minutes ago; the audio path points into root(), but no file is written.
        MeetingRecord r(id, status, QDateTime::currentDateTimeUtc().addSecs(-600), 30);
        r.localAudioPath = root() + "/" + id + ".m4a";
        return r;
    }

    QString opened()
    {
        MeetingUploadClient client;
        auto out = run(client.initiate({}));
        return out.value ? out.value->meetingId : QString();
    }

    // Opens a meeting on the stand-in and uploads `bytes` to it.
    QString uploadedMeeting()
    {
        const QString id = opened();
        const QString path = m_dir->filePath(id + ".up");
        meetingstest::writeRecording(path, 10);
        MeetingUploadClient client;
        MeetingUploadClient::Upload up;
        up.meetingId = id;
        up.filePath = path;
        run(client.upload(up));
        return id;
    }

private Q_SLOTS:
    // Installs the fake reachability source and audio capture once for all tests, keeping pointers
    // to both, and prepares the session against m_backend.
    void initTestCase()
    {
        auto source = std::make_unique<FakeReachabilitySource>();
        m_network = source.get();
        ReachabilitySource::install(std::move(source));
        NetworkMonitor::shared().start();
        auto capture = std::make_unique<FakeAudioCapture>();
        m_capture = capture.get();
        AudioCapture::install(std::move(capture));
        m_backend = std::make_unique<fake::FakeBackend>();
        sessiontest::setUp(*m_backend);
    }

    void init()
    {
        // The coordinator goes first, since it holds pointers to the queue and store reset after
        // it.
        m_c.reset();
        m_queue.reset();
        m_store.reset();
        m_meetings.reset();
        // Clears routes and recorded requests, then puts the meeting routes of a new
        // FakeMeetingBackend on top.
        m_backend->resetRoutes();
        m_backend->clearRequests();
        m_meetings = std::make_unique<fake::FakeMeetingBackend>(*m_backend);
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_unique<DrivenClock>();
        m_rec = std::make_unique<FakeRecorder>();
        m_phases.clear();
        m_cached = true;
        m_probe = true;
        m_requests = 0;
        m_sourceError.reset();
        m_source = QStringLiteral("alsa_output.pci.monitor");
        m_realSystem = false;
        m_realRecorder = false;
        m_profileList.clear();
        m_selected.clear();
        // Every test starts online, with consent given, no pending start and stored tokens.
        m_network->push(true);
        QTRY_VERIFY(NetworkMonitor::shared().isOnline());
        AppSettings::shared().setMeetingConsentAccepted(true);
        AppSettings::shared().setPendingMeetingStart(false);
        AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
    }

    void cleanup()
    {
        m_c.reset();
        // Late replies of the test just ended must not reach the next one.
        QTest::qWait(20);
    }

    // ---- Start road -----------------------------------------------------

    void beginOnlyFromIdleOrCanceled_data()
    {
        QTest::addColumn<int>("kind");
        // Phases where begin must do nothing.
        for (K k : { K::consent, K::recording, K::done, K::failed, K::processing, K::uploadPending, K::stopping })
            QTest::newRow(qPrintable(describePhase(Phase::of(k)))) << int(k);
    }

    void beginOnlyFromIdleOrCanceled()
    {
        QFETCH(int, kind);
        make();
        // Forces the phase directly, without going through the flow.
        m_c->setPhase(Phase::of(K(kind)));
        m_c->begin();
        QTest::qWait(20);
        QCOMPARE(phase().kind, K(kind));
        // Nothing scheduled on the clock and no recorder call shows that begin started nothing.
        QCOMPARE(m_clock->pending(), 0);
        QVERIFY(m_rec->log.isEmpty());
    }

    // The consent is asked once; its time is kept; later recordings go
    // straight on.
    void consentOnce()
    {
        AppSettings::shared().setMeetingConsentAccepted(false);
        make();
        m_c->begin();
        QCOMPARE(phase().kind, K::consent);
        m_c->consentAccepted();
        QVERIFY(AppSettings::shared().meetingConsentAccepted());
        // The consent time is the driven clock's now, in seconds since the epoch.
        QCOMPARE(AppSettings::shared().meetingConsentAcceptedAtTs(), double(m_clock->now().toSecsSinceEpoch()));
        QTRY_COMPARE(describePhase(phase()), QStringLiteral("countdown3"));

        m_c->cancel();
        QTRY_COMPARE(phase().kind, K::canceled);
        m_c->begin();
        QTRY_COMPARE(describePhase(phase()), QStringLiteral("countdown3"));
        // The second begin skips the consent sheet, so "consent" appears once in the log.
        QCOMPARE(m_phases.count(QStringLiteral("consent")), 1);
    }

    void permissionMatrix_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("probe");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("requests");
        // The "neither" row waits for the user: a pending start is kept and one request is made.
        QTest::newRow("cached") << true << false << "countdown3" << false << 0;
        QTest::newRow("probe only") << false << true << "countdown3" << false << 0;
        QTest::newRow("neither") << false << false << "waitingForScreenPermission" << true << 1;
    }

    void permissionMatrix()
    {
        QFETCH(bool, cached);
        QFETCH(bool, probe);
        QFETCH(QString, expected);
        QFETCH(bool, pending);
        QFETCH(int, requests);
        m_cached = cached;
        m_probe = probe;
        make();
        m_c->begin();
        // With the cached check false, the countdown's own check sends the
        // user to the settings: only the probe decides before it.
        if (!cached && probe) {
            QTRY_COMPARE(phase().kind, K::waitingForScreenPermission);
            QVERIFY(!AppSettings::shared().pendingMeetingStart());
            return;
        }
        QTRY_COMPARE(describePhase(phase()), expected);
        QCOMPARE(AppSettings::shared().pendingMeetingStart(), pending);
        QCOMPARE(m_requests, requests);
        if (phase().kind != K::waitingForScreenPermission)
            return;
        // Granted later: the flag clears and the start goes on.
        m_cached = true;
        // With the cached check now true, a granted permission resumes the start and clears the
        // pending flag.
        m_c->permissionGranted();
        QTRY_COMPARE(describePhase(phase()), QStringLiteral("countdown3"));
        QVERIFY(!AppSettings::shared().pendingMeetingStart());
        // Outside that wait it does nothing.
        m_c->permissionGranted();
        QCOMPARE(describePhase(phase()), QStringLiteral("countdown3"));
    }

    void systemAudioSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("pendingAfter");
        // A failing lookup puts its error text into the message and clears the pending start.
        QTest::newRow("unreadable") << ""
                                    << "звуковой сервер недоступен"
                                    << "Не удалось подготовить запись: звуковой сервер недоступен" << false;
        // An empty source without an error fails with the no-display message and keeps the pending
        // start.
        QTest::newRow("no monitor") << ""
                                    << ""
                                    << "Не найден дисплей для записи звука." << true;
    }

    void systemAudioSource()
    {
        QFETCH(QString, source);
        QFETCH(QString, error);
        QFETCH(QString, message);
        QFETCH(bool, pendingAfter);
        m_source = source;
        if (!error.isEmpty())
            m_sourceError = error;
        AppSettings::shared().setPendingMeetingStart(true);
        make();
        m_c->begin();
        QTRY_COMPARE(phase().kind, K::failed);
        QCOMPARE(phase().message, message);
        QCOMPARE(AppSettings::shared().pendingMeetingStart(), pendingAfter);
        QVERIFY(m_rec->log.isEmpty());
        // In both rows no recorder call and no initiate request happen.
        QCOMPARE(m_meetings->initiateCount(), 0);
    }

    // The system sound is the default sink's monitor, as the sound server
    // names it.
    void soundServerLookup_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("monitor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("monitor") << true << true << "countdown3";
        QTest::newRow("server down") << false << true
                                     << "failed(Не удалось подготовить запись: звуковой сервер недоступен)";
        QTest::newRow("no monitor") << true << false << "failed(Не найден дисплей для записи звука.)";
    }

    void soundServerLookup()
    {
        QFETCH(bool, server);
        QFETCH(bool, monitor);
        QFETCH(QString, expected);
        // The real lookup uses FakeAudioCapture; only the second row lacks the monitor of the
        // default sink.
        m_capture->serverAvailable = server;
        m_capture->defaultSink = QStringLiteral("alsa_output.usb");
        m_capture->sourceList = { FakeAudioCapture::source(QStringLiteral("alsa_input.usb")) };
        if (monitor)
            m_capture->sourceList << FakeAudioCapture::source(
                QStringLiteral("alsa_output.usb.monitor"), 48000, 2, true);
        m_realSystem = true;
        make();
        m_c->begin();
        QTRY_COMPARE(describePhase(phase()), expected);
        // The picked display stays empty when the lookup fails.
        QCOMPARE(m_c->pickedDisplay(), server && monitor ? QStringLiteral("alsa_output.usb.monitor") : QString());
    }

    // The program's own recorder, sound-server lookup and file measuring:
    // speech on the microphone and a tone in the speakers reach the backend
    // as a two-channel file, each on its own channel.
    void realRecorderToTheBackend()
    {
        const QString mic = QStringLiteral("alsa_input.mic");
        const QString monitor = QStringLiteral("speakers.monitor");
        m_capture->serverAvailable = true;
        m_capture->strictSources = true;
        m_capture->sourceList = { FakeAudioCapture::source(mic), FakeAudioCapture::source(monitor, 48000, 2, true) };
        m_capture->defaultSource = mic;
        m_capture->defaultSink = QStringLiteral("speakers");
        m_realSystem = true;
        m_realRecorder = true;
        make();
        toRecording();
        QCOMPARE(m_c->pickedDisplay(), monitor);
        // One stream for the microphone and one for the monitor.
        QTRY_COMPARE(m_capture->runningStreams(), 2);

        // 1.6 s of audio in 20 ms blocks, at the pace the sound server keeps.
        for (int block = 0; block < 80; ++block) {
            // Each block holds 320 samples at 16 kHz, which is 20 ms; 80 blocks make 1.6 s.
            std::vector<float> voice(320), tone(320);
            for (int i = 0; i < 320; ++i) {
                // t counts from the first sample of the run, so both sines stay continuous across
                // blocks.
                const double t = double(block * 320 + i) / 16000;
                // 300 Hz goes to the microphone, and 1000 Hz at a lower level goes to the monitor.
                voice[size_t(i)] = float(0.3 * std::sin(2 * M_PI * 300 * t));
                tone[size_t(i)] = float(0.2 * std::sin(2 * M_PI * 1000 * t));
            }
            m_capture->deliverTo(mic, voice.data(), 320);
            m_capture->deliverTo(monitor, tone.data(), 320);
            // Waits one block's time, matching the pace of the sound server.
            QTest::qWait(20);
        }
        m_c->stopAndUpload();
        QTRY_COMPARE_WITH_TIMEOUT(phase().kind, K::done, 30000);
        const QJsonObject finalize
            = sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/mtg-1/finalize").value(0).body);
        QCOMPARE(finalize.value("channelLayout").toString(), QStringLiteral("stereo"));
        // 1.6 s of audio gives a duration of at least one second.
        QVERIFY(finalize.value("durationSec").toInt() >= 1);
        QCOMPARE(m_store->record("mtg-1")->channelLayout, QStringLiteral("stereo"));

        const QString received = m_dir->filePath(QStringLiteral("received.m4a"));
        QFile out(received);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Writes the chunks the backend assembled into a file so M4aProbe can read it.
        out.write(m_meetings->assembled("mtg-1"));
        out.close();
        const M4aProbe p = M4aProbe::read(received, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.channels, 2);
        // The microphone's tone is expected on channel 0 and the monitor's on channel 1.
        QCOMPARE(p.dominantHz(0, 0.3, 1), 300.0);
        QCOMPARE(p.dominantHz(1, 0.3, 1), 1000.0);
    }

    // A finished file that cannot be read as audio counts as two channels.
    void unreadableRecordingIsStereo()
    {
        m_capture->serverAvailable = true;
        m_capture->defaultSink = QStringLiteral("out");
        m_capture->sourceList = { FakeAudioCapture::source(QStringLiteral("out.monitor"), 48000, 2, true) };
        m_realSystem = true;
        make();
        toRecording();
        // Offline, with every chunk refused, the recording is handed to the queue, and its layout
        // is still stored as stereo.
        m_network->push(false);
        QTRY_VERIFY(!NetworkMonitor::shared().isOnline());
        m_meetings->failChunk(0, 100, fake::Reply::json(503, "{}"));
        m_c->stopAndUpload();
        QTRY_COMPARE_WITH_TIMEOUT(phase().kind, K::uploadPending, 20000);
        QCOMPARE(m_store->record("mtg-1")->channelLayout, QStringLiteral("stereo"));
    }

    void profiles_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("picker");
        QTest::addColumn<QString>("sentId");
        QTest::addColumn<QString>("shownName");
        // No profile: no picker, no profileId sent and no name shown.
        QTest::newRow("none") << 0 << "" << false << ""
                              << "";
        // One profile: no picker, and its name is shown without being sent.
        QTest::newRow("one") << 1 << "" << false << ""
                             << "Команда 1";
        // Two profiles confirmed without a choice: the picker shows, nothing is sent, and the
        // first name is shown.
        QTest::newRow("two, keep") << 2 << "" << true << ""
                                   << "Команда 1";
        // Choosing p2 sends its id and shows its name.
        QTest::newRow("two, pick") << 2 << "p2" << true << "p2"
                                   << "Команда 2";
    }

    void profiles()
    {
        QFETCH(int, count);
        QFETCH(QString, choice);
        QFETCH(bool, picker);
        QFETCH(QString, sentId);
        QFETCH(QString, shownName);
        for (int i = 1; i <= count; ++i)
            m_profileList.append({ QStringLiteral("p%1").arg(i), QStringLiteral("Команда %1").arg(i) });
        make();
        m_c->begin();
        if (picker) {
            QTRY_COMPARE(phase().kind, K::profilePicker);
            QCOMPARE(m_c->profiles().size(), count);
            // An empty choice confirms with nullopt, which keeps m_selected empty.
            m_c->confirmProfile(choice.isEmpty() ? std::nullopt : std::optional<QString>(choice));
            QCOMPARE(m_selected, choice);
        }
        QTRY_COMPARE(describePhase(phase()), QStringLiteral("countdown3"));
        m_clock->advance(3000);
        QTRY_COMPARE(phase().kind, K::recording);
        QCOMPARE(phase().profileName.value_or(QString()), shownName);
        const QJsonObject body = sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/initiate").value(0).body);
        QCOMPARE(body.value("profileId").toString(), sentId);
        // profileId is in the body only when a profile was chosen.
        QCOMPARE(body.contains("profileId"), !sentId.isEmpty());
        // A call's initiate body has no source field.
        QVERIFY(!body.contains("source"));
        // A stale picker after the countdown started changes nothing.
        m_c->confirmProfile(QStringLiteral("p1"));
        QCOMPARE(phase().kind, K::recording);
        QCOMPARE(m_rec->log, QStringList { "start" });
    }

    // The whole road of a call against the stand-in backend: countdown at
    // one-second steps, the record, the stop, a three-chunk upload with its
    // progress, polling to DONE and the stored results.
    void wholeRoadToDone()
    {
        // Two full chunks plus 1000 bytes make three chunks, so progress moves through 0, 1/3, 2/3
        // and 1.
        m_rec->bytes = 2 * MeetingUploadClient::chunkSize + 1000;
        // 0.4 s of elapsed recording is reported as a durationSec of 1.
        m_rec->elapsed = 0.4;
        make();
        m_c->begin();
        QTRY_COMPARE(describePhase(phase()), QStringLiteral("countdown3"));
        // 999 ms is not yet a full second; the next 1 ms brings the first tick at exactly 1000 ms.
        m_clock->advance(999);
        QCOMPARE(describePhase(phase()), QStringLiteral("countdown3"));
        m_clock->advance(1);
        QCOMPARE(describePhase(phase()), QStringLiteral("countdown2"));
        m_clock->advance(1000);
        QCOMPARE(describePhase(phase()), QStringLiteral("countdown1"));
        QVERIFY(m_rec->log.isEmpty());
        m_clock->advance(1000);
        QTRY_COMPARE(phase().kind, K::recording);
        // The start time is the clock's now after exactly 3000 ms.
        QCOMPARE(phase().startedAt, m_clock->now());
        // mtg-1 is the first meeting the FakeMeetingBackend opens; the tests below rely on that
        // id.
        QCOMPARE(m_c->activeMeetingId().value_or(QString()), QStringLiteral("mtg-1"));
        QCOMPARE(m_c->pickedDisplay(), m_source);
        QCOMPARE(m_rec->path, root() + "/mtg-1.m4a");
        // Nothing to dismiss while it records.
        m_c->dismissResult();
        QCOMPARE(phase().kind, K::recording);

        // The record exists before the stop, as an UPLOADING call that is not yet initiated on the
        // server.
        const MeetingRecord started = *m_store->record("mtg-1");
        QCOMPARE(started.status, MeetingStatus::UPLOADING);
        QCOMPARE(started.sourceKind(), MeetingSource::call);
        QCOMPARE(started.localAudioPath, root() + "/mtg-1.m4a");
        QVERIFY(!started.serverInitiated);
        QVERIFY(!started.uploadState);

        m_c->stopAndUpload();
        QCOMPARE(phase().kind, K::stopping);
        // A second stop while stopping is ignored, so the log holds one stop.
        m_c->stopAndUpload();
        QTRY_COMPARE_WITH_TIMEOUT(phase().kind, K::done, 20000);
        QCOMPARE(phase().meetingId, QStringLiteral("mtg-1"));
        QCOMPARE(m_rec->log, (QStringList { "start", "stop" }));

        const QStringList expected { "countdown3", "countdown2", "countdown1", "recording", "stopping",
            "uploading(0.000)", "uploading(0.333)", "uploading(0.667)", "uploading(1.000)", "processing(QUEUED)" };
        // Only the start of the log is fixed, because the number of processing phases depends on
        // polling.
        QCOMPARE(m_phases.mid(0, expected.size()), expected);
        QCOMPARE(m_phases.last(), QStringLiteral("done(mtg-1)"));

        const QJsonObject finalize
            = sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/mtg-1/finalize").value(0).body);
        // The finalize request carries the duration, the channel layout and the count of the three
        // chunks.
        QCOMPARE(finalize.value("durationSec").toInt(), 1);
        QCOMPARE(finalize.value("channelLayout").toString(), QStringLiteral("stereo"));
        QCOMPARE(finalize.value("totalChunks").toInt(), 3);

        const MeetingRecord r = *m_store->record("mtg-1");
        QCOMPARE(r.status, MeetingStatus::DONE);
        QVERIFY(r.deletedFromServer);
        // completedAt is taken from the driven clock.
        QCOMPARE(r.completedAt.value_or(QDateTime()), m_clock->now());
        QCOMPARE(r.title, QStringLiteral("Встреча со стенда"));
        QVERIFY(r.transcript && r.summary);
        QCOMPARE(r.durationSeconds, 1);
        QCOMPARE(r.channelLayout, QStringLiteral("stereo"));
        // The local audio is kept after completion.
        QVERIFY(QFileInfo::exists(root() + "/mtg-1.m4a"));
        QTRY_VERIFY(m_meetings->meeting("mtg-1").acked);
        // The full meeting is fetched once, and polling has ended.
        QCOMPARE(m_backend->count("GET", "/v1/meeting/mtg-1"), 1);
        QVERIFY(!m_c->isPolling("mtg-1"));

        // With done shown, dismiss returns to idle and forgets the active meeting.
        m_c->dismissResult();
        QCOMPARE(phase().kind, K::idle);
        QVERIFY(!m_c->activeMeetingId());
    }

    // Backend unreachable: the call records under a local id, and the stop
    // hands it to the queue instead of uploading.
    void offlineRecordsLocallyAndQueues()
    {
        // A 503 on initiate makes the coordinator record under a local id.
        m_backend->on("POST", "/v1/meeting/initiate",
            fake::Reply::json(503, R"({"code":"unavailable","message":"Сервер недоступен"})"));
        make();
        toRecording();
        const QString id = *m_c->activeMeetingId();
        // Local ids are "local-" followed by an upper-case UUID.
        QVERIFY2(QRegularExpression("^local-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                     .match(id)
                     .hasMatch(),
            qPrintable(id));
        QCOMPARE(m_store->record(id)->serverInitiated, false);

        // Offline, the stop hands the recording to the queue instead of uploading it.
        m_network->push(false);
        QTRY_VERIFY(!NetworkMonitor::shared().isOnline());
        m_c->stopAndUpload();
        QTRY_COMPARE(phase().kind, K::uploadPending);
        const MeetingRecord r = *m_store->record(id);
        QCOMPARE(r.uploadState, UploadState::pending);
        QCOMPARE(r.durationSeconds, 12);
        QVERIFY(QFileInfo::exists(root() + "/" + id + ".m4a"));
        // Requests are matched by method and pattern.
        QCOMPARE(m_backend->requests("POST", "/v1/meeting/*").size(), 1); // the initiate only

        // Back online, the queue uploads it and the coordinator follows it.
        m_backend->resetRoutes();
        // A new FakeMeetingBackend on the reset routes answers again, and the queued upload opens
        // mtg-1 on it.
        m_meetings = std::make_unique<fake::FakeMeetingBackend>(*m_backend);
        m_network->push(true);
        QTRY_VERIFY_WITH_TIMEOUT(m_meetings->meeting("mtg-1").finalized, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_store->record("mtg-1").value_or(MeetingRecord()).status, MeetingStatus::DONE, 20000);
        // The sheet followed the recording to its server id.
        QTRY_COMPARE(describePhase(phase()), QStringLiteral("done(mtg-1)"));
    }

    void initiateRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("terminal, message")
            << 403 << QByteArray(R"({"code":"quota","message":"Лимит исчерпан"})") << "Лимит исчерпан";
        QTest::newRow("terminal, empty") << 400 << QByteArray(R"({"code":"bad","message":""})")
                                         << "Не удалось начать сессию.";
        // A 200 whose meetingId holds path parts is refused like a failure.
        QTest::newRow("unsafe id") << 200 << QByteArray(R"({"meetingId":"../../etc"})") << "Не удалось начать сессию.";
    }

    void initiateRefused()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_backend->on("POST", "/v1/meeting/initiate", fake::Reply::json(status, body));
        make();
        m_c->begin();
        m_clock->advance(3000);
        QTRY_COMPARE(phase().kind, K::failed);
        QCOMPARE(phase().message, message);
        QVERIFY(!m_c->activeMeetingId());
        QVERIFY(m_rec->log.isEmpty());
        // A refused initiate leaves no file at all under root().
        QCOMPARE(files(), QStringList());
    }

    // A recorder that cannot start: the meeting opened on the backend is
    // deleted with the record; a local one only loses its record.
    void recorderStartFails_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("backend meeting") << true;
        QTest::newRow("local meeting") << false;
    }

    void recorderStartFails()
    {
        QFETCH(bool, online);
        if (!online)
            m_backend->on("POST", "/v1/meeting/initiate", fake::Reply::json(500, R"({"code":"x","message":"x"})"));
        m_rec->startError = QStringLiteral("микрофон занят");
        make();
        m_c->begin();
        m_clock->advance(3000);
        QTRY_COMPARE(phase().kind, K::failed);
        QCOMPARE(phase().message, QStringLiteral("Не удалось запустить запись: микрофон занят"));
        QVERIFY(!m_c->activeMeetingId());
        QTRY_COMPARE(files(), QStringList());
        // Only a meeting opened on the backend is deleted there.
        QTRY_COMPARE(m_backend->requests("DELETE", "/v1/meeting/*").size(), online ? 1 : 0);
        QCOMPARE(m_meetings->meetingIds(), QStringList());
    }

    // Cancel at every step: no capture starts after it, and neither a record,
    // an audio file nor a meeting on the backend is left behind.
    void cancelAtEachStep_data()
    {
        QTest::addColumn<QString>("step");
        // One row for each step where a cancel can arrive.
        for (const char *s : { "consent", "permission", "picker", "countdown", "initiating", "recorderStarting",
                 "recording", "stopping", "uploading" })
            QTest::newRow(s) << QString::fromLatin1(s);
    }

    void cancelAtEachStep()
    {
        QFETCH(QString, step);
        if (step == "consent")
            AppSettings::shared().setMeetingConsentAccepted(false);
        if (step == "permission")
            m_cached = m_probe = false;
        if (step == "picker")
            m_profileList = { { "a", "A" }, { "b", "B" } };
        // A 400 ms delay on initiate keeps the cancel inside the initiate.
        if (step == "initiating")
            m_meetings->setInitiateDelay(400);
        m_rec->holdStart = step == "recorderStarting";
        m_rec->holdStop = step == "stopping";
        // The first chunk fails only after 400 ms, so the upload phase lasts long enough to
        // cancel.
        if (step == "uploading")
            m_meetings->failChunk(0, 1, sessiontest::delayed(fake::Reply::json(503, "{}"), 400));
        make();

        m_c->begin();
        if (step == "consent")
            QCOMPARE(phase().kind, K::consent);
        else if (step == "permission")
            QTRY_COMPARE(phase().kind, K::waitingForScreenPermission);
        else if (step == "picker")
            QTRY_COMPARE(phase().kind, K::profilePicker);
        else {
            QTRY_COMPARE(describePhase(phase()), QStringLiteral("countdown3"));
            // 1500 ms is halfway through the countdown; the other steps pass its end.
            if (step == "countdown")
                m_clock->advance(1500);
            else
                m_clock->advance(3000);
        }
        if (step == "initiating")
            QTRY_COMPARE(m_meetings->initiateCount(), 1);
        if (step == "recorderStarting")
            QTRY_COMPARE(m_rec->log, QStringList { "start" });
        if (step == "recording" || step == "stopping" || step == "uploading") {
            QTRY_COMPARE(phase().kind, K::recording);
            m_c->stopAndUpload();
        }
        if (step == "stopping")
            QTRY_COMPARE(m_rec->log.size(), 2);
        if (step == "uploading")
            QTRY_COMPARE(phase().kind, K::uploading);

        m_c->cancel();
        // Cancel clears the pending start at once, before the phase settles.
        QVERIFY(!AppSettings::shared().pendingMeetingStart());
        QTRY_COMPARE(phase().kind, K::canceled);
        QVERIFY(!m_c->activeMeetingId());
        QVERIFY(m_c->pickedDisplay().isEmpty());

        // Whatever was still on its way arrives now and changes nothing.
        QTest::qWait(600);
        m_clock->advance(10000);
        QTest::qWait(100);
        QCOMPARE(phase().kind, K::canceled);
        QVERIFY(!m_rec->recording);
        QTRY_COMPARE(files(), QStringList());
        QTRY_COMPARE(m_meetings->meetingIds(), QStringList());
        QCOMPARE(m_store->meetings().size(), 0);
        // Stale buttons of the sheets start nothing either.
        m_c->consentAccepted();
        m_c->permissionGranted();
        m_c->confirmProfile(std::nullopt);
        m_c->stopAndUpload();
        m_clock->advance(5000);
        QTest::qWait(50);
        QCOMPARE(phase().kind, K::canceled);
        QVERIFY(!m_rec->recording);
        // A start appears in the log only for steps that got as far as the recorder.
        QVERIFY(!m_rec->log.contains("start") || step == "recorderStarting" || step == "recording" || step == "stopping"
            || step == "uploading");
    }

    void cancelWhenIdleClearsPendingStart()
    {
        make();
        // Even from idle, cancel clears a pending start.
        AppSettings::shared().setPendingMeetingStart(true);
        m_c->cancel();
        QVERIFY(!AppSettings::shared().pendingMeetingStart());
        QTRY_COMPARE(phase().kind, K::canceled);
    }

    // After the upload failed: terminal rejections fail the record; passing
    // ones hand the recording to the queue.
    void uploadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("recordStatus");
        QTest::addColumn<QString>("failureMessage");
        // 404 is terminal: the record fails with the backend's message.
        QTest::newRow("404") << 404 << QByteArray(R"({"code":"not_found","message":"Встреча не найдена"})")
                             << "failed(Встреча не найдена)"
                             << "FAILED"
                             << "Встреча не найдена";
        // A terminal reply without a message stores a general failure text.
        QTest::newRow("422 without words")
            << 422 << QByteArray(R"({"code":"bad","message":""})") << "failed(Что-то пошло не так)"
            << "FAILED"
            << "Что-то пошло не так";
        // 503 and an invalid_state conflict leave the record uploading and hand it to the queue.
        QTest::newRow("503") << 503 << QByteArray("{}") << "uploadPending"
                             << "UPLOADING"
                             << "";
        QTest::newRow("invalid_state") << 409 << QByteArray(R"({"code":"invalid_state","message":"x"})")
                                       << "uploadPending"
                                       << "UPLOADING"
                                       << "";
    }

    void uploadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, phase);
        QFETCH(QString, recordStatus);
        QFETCH(QString, failureMessage);
        // Chunk uploads of mtg-1 get the row's reply.
        m_meetings->failChunk(0, 100, fake::Reply::json(status, body));
        make();
        toRecording();
        m_network->push(false);
        QTRY_VERIFY(!NetworkMonitor::shared().isOnline());
        m_c->stopAndUpload();
        QTRY_COMPARE_WITH_TIMEOUT(describePhase(this->phase()), phase, 20000);
        const MeetingRecord r = *m_store->record("mtg-1");
        QCOMPARE(meetingStatusRaw(r.status), recordStatus);
        QCOMPARE(r.failureMessage.value_or(QString()), failureMessage);
        // An upload state exists only for records handed to the queue.
        QCOMPARE(r.uploadState.has_value(), recordStatus == "UPLOADING");
        // The audio file is kept in every case.
        QVERIFY(QFileInfo::exists(root() + "/mtg-1.m4a"));
    }

    // ---- Polling -------------------------------------------------------------

    void pollingEndings_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QByteArray base
            = R"("meetingId":"mtg-1","progress":0,"createdAt":"2026-01-01T10:00:00Z","durationSeconds":5)";
        QTest::newRow("failed, message") << "{" + base
                + R"(,"status":"FAILED","error":{"code":"asr","message":"Речь не распознана"}})"
                                         << "FAILED"
                                         << "asr"
                                         << "Речь не распознана";
        // Without a message, the failure message falls back to the code.
        QTest::newRow("failed, code only") << "{" + base + R"(,"status":"FAILED","error":{"code":"asr"}})"
                                           << "FAILED"
                                           << "asr"
                                           << "asr";
        // Without an error object, a fixed text is stored and no code.
        QTest::newRow("failed, bare") << "{" + base + R"(,"status":"FAILED"})"
                                      << "FAILED"
                                      << ""
                                      << "Обработка не удалась";
        QTest::newRow("expired") << "{" + base + R"(,"status":"EXPIRED"})"
                                 << "EXPIRED"
                                 << ""
                                 << "Срок хранения истёк";
    }

    // FAILED and EXPIRED end polling with the backend's words in the record;
    // the phase follows only for the meeting shown; a resubmission may
    // follow the meeting again.
    void pollingEndings()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // mtg-2 exists only as a loaded record; its status reply is the row's reply with the id
        // changed.
        make(20ms, { inFlight("mtg-2") });
        m_backend->on(
            "GET", "/v1/meeting/mtg-2/status", fake::Reply::json(200, QByteArray(reply).replace("mtg-1", "mtg-2")));
        // Followed in the background, while another phase is shown.
        m_c->setPhase(Phase::processing(MeetingStatus::QUEUED));
        m_c->startPolling("mtg-2");
        QTRY_COMPARE(meetingStatusRaw(m_store->record("mtg-2")->status), status);
        // mtg-2 is not the meeting shown, so the phase stays as it was set.
        QCOMPARE(describePhase(phase()), QStringLiteral("processing(QUEUED)"));
        QVERIFY(!m_c->isPolling("mtg-2"));

        const MeetingRecord r = *m_store->record("mtg-2");
        QCOMPARE(r.failureCode.value_or(QString()), code);
        QCOMPARE(r.failureMessage.value_or(QString()), message);
        const int polls = m_backend->count("GET", "/v1/meeting/mtg-2/status");
        QTest::qWait(100);
        // No status request is made after a terminal status.
        QCOMPARE(m_backend->count("GET", "/v1/meeting/mtg-2/status"), polls);
        // Polling can start again on the same meeting after it ended.
        m_c->startPolling("mtg-2");
        QTRY_VERIFY(m_backend->count("GET", "/v1/meeting/mtg-2/status") > polls);
    }

    // The backend gives up on the meeting shown: its words become the phase.
    void shownMeetingExpires()
    {
        // The status replies go TRANSCRIBING, then EXPIRED.
        m_meetings->setStatusScript({ "TRANSCRIBING", "EXPIRED" });
        make(20ms);
        toRecording();
        m_c->stopAndUpload();
        QTRY_COMPARE_WITH_TIMEOUT(describePhase(phase()), QStringLiteral("failed(Срок хранения истёк)"), 20000);
        // The intermediate status was shown as a processing phase.
        QVERIFY(m_phases.contains(QStringLiteral("processing(TRANSCRIBING)")));
        QCOMPARE(m_store->record("mtg-1")->status, MeetingStatus::EXPIRED);
    }

    // A background failure never
    // replaces a running recording.
    void failurePhaseOnlyForTheShownMeeting()
    {
        make(20ms, { inFlight("gone") });
        toRecording();
        m_c->startPolling("gone"); // the backend does not know it: 404
        QTRY_COMPARE(m_store->record("gone")->status, MeetingStatus::FAILED);
        QCOMPARE(m_store->record("gone")->failureMessage, QStringLiteral("Встреча не найдена"));
        QVERIFY(!m_c->isPolling("gone"));
        QCOMPARE(phase().kind, K::recording);
        // The 404 ends polling after one request.
        QCOMPARE(m_backend->count("GET", "/v1/meeting/gone/status"), 1);
    }

    // Repeated failures of the status request wait longer and longer.
    void backsOffOnRepeatedFailures()
    {
        make(20ms, { inFlight("mtg-9") });
        // Every status request fails with 500, so polling never reaches an end.
        m_backend->on("GET", "/v1/meeting/mtg-9/status", fake::Reply::json(500, R"({"code":"x","message":"x"})"));
        m_c->startPolling("mtg-9");
        QTest::qWait(900);
        const int polls = m_backend->count("GET", "/v1/meeting/mtg-9/status");
        // Without back-off about 45 polls; with it 20, 40, 80, 160, 160 ms ...
        QVERIFY2(polls >= 4 && polls <= 12, qPrintable(QString::number(polls)));
        // Failures keep polling alive and leave the record's status untouched.
        QVERIFY(m_c->isPolling("mtg-9"));
        QCOMPARE(m_store->record("mtg-9")->status, MeetingStatus::QUEUED);
    }

    // DONE: the results replace the record's, the user's own title and the
    // synced Asana fields stay, and the results are acknowledged.
    void doneCompletion()
    {
        // The record holds the user's title and synced project fields, which must survive
        // completion.
        MeetingRecord r = inFlight("mtg-7", MeetingStatus::SUMMARIZING);
        r.title = QStringLiteral("Мой заголовок");
        r.asanaSyncedAt = QDateTime(QDate(2026, 1, 2), QTime(8, 0), Qt::UTC);
        r.asanaProjectName = QStringLiteral("Мой проект");
        make(20ms, { r });
        const QByteArray base
            = R"("meetingId":"mtg-7","progress":100,"createdAt":"2026-01-01T10:00:00Z","durationSeconds":5,"status":"DONE")";
        m_backend->on("GET", "/v1/meeting/mtg-7/status", fake::Reply::json(200, "{" + base + "}"));
        // The full meeting brings other synced fields and a summary, but no transcript.
        m_backend->on("GET", "/v1/meeting/mtg-7",
            fake::Reply::json(200,
                "{" + base
                    + R"(,"detectedSpeakers":2,"asanaSyncedAt":"2026-02-01T00:00:00Z","asanaProjectName":"Чужой",)"
                      R"("summary":{"text":"Итог","keyPoints":[],"actionItems":[]}})"));
        m_backend->on("POST", "/v1/meeting/mtg-7/ack", fake::Reply::empty(204));
        m_c->startPolling("mtg-7");
        QTRY_COMPARE(m_store->record("mtg-7")->status, MeetingStatus::DONE);
        const MeetingRecord done = *m_store->record("mtg-7");
        // The local title and synced fields win over the reply's.
        QCOMPARE(done.title, QStringLiteral("Мой заголовок"));
        QCOMPARE(done.asanaProjectName, QStringLiteral("Мой проект"));
        QCOMPARE(done.asanaSyncedAt, r.asanaSyncedAt);
        QCOMPARE(done.completedAt.value_or(QDateTime()), m_clock->now());
        QCOMPARE(done.detectedSpeakers, 2);
        // The reply has no transcript, so the record has none.
        QVERIFY(!done.transcript);
        QCOMPARE(done.summary->text, QStringLiteral("Итог"));
        // The record is marked as deleted from the server, and one ack is sent.
        QVERIFY(done.deletedFromServer);
        QTRY_COMPARE(m_backend->count("POST", "/v1/meeting/mtg-7/ack"), 1);
        // A background completion does not change the idle phase.
        QCOMPARE(phase().kind, K::idle);
    }

    // After the result sheet is closed during processing, the meeting is
    // still completed in the background.
    void dismissedProcessingStillCompletes()
    {
        make(20ms);
        toRecording();
        m_c->stopAndUpload();
        QTRY_COMPARE(phase().kind, K::processing);
        // Dismissing during processing shows idle at once, but polling goes on.
        m_c->dismissResult();
        QCOMPARE(phase().kind, K::idle);
        QTRY_COMPARE_WITH_TIMEOUT(m_store->record("mtg-1")->status, MeetingStatus::DONE, 20000);
        QCOMPARE(phase().kind, K::idle);
    }

    // The full meeting cannot be fetched after DONE: asked again later, and
    // the record never says DONE (nor FAILED) without the results.
    void fullFetchFailureIsRetried()
    {
        make(20ms, { inFlight("mtg-5", MeetingStatus::SUMMARIZING) });
        const QByteArray base
            = R"("meetingId":"mtg-5","progress":100,"createdAt":"2026-01-01T10:00:00Z","durationSeconds":5,"status":"DONE")";
        m_backend->on("GET", "/v1/meeting/mtg-5/status", fake::Reply::json(200, "{" + base + "}"));
        auto fetches = std::make_shared<std::atomic<int>>(0);
        // The first two fetches fail with 502, and the third returns the meeting.
        m_backend->on("GET", "/v1/meeting/mtg-5", fake::Handler([fetches, base](const fake::RecordedRequest &) {
            if (++*fetches < 3)
                return fake::Reply::json(502, R"({"code":"bad_gateway","message":"Сервер недоступен"})");
            return fake::Reply::json(200, "{" + base + R"(,"title":"Готово"})");
        }));
        m_backend->on("POST", "/v1/meeting/mtg-5/ack", fake::Reply::empty(204));
        m_c->startPolling("mtg-5");
        QTRY_COMPARE(m_backend->count("GET", "/v1/meeting/mtg-5"), 1);
        QTest::qWait(30);
        // While the fetch fails, the status stays SUMMARIZING and polling stays on.
        QCOMPARE(m_store->record("mtg-5")->status, MeetingStatus::SUMMARIZING);
        QVERIFY(m_c->isPolling("mtg-5"));
        // Moves the driven clock in 20 ms steps to fire the retries, ten rounds at most.
        for (int i = 0; i < 10 && m_store->record("mtg-5")->status != MeetingStatus::DONE; ++i) {
            m_clock->advance(20);
            QTest::qWait(30);
        }
        QTRY_COMPARE(m_store->record("mtg-5")->status, MeetingStatus::DONE);
        QCOMPARE(m_store->record("mtg-5")->title, QStringLiteral("Готово"));
        // Exactly three fetches: two failures and the success.
        QCOMPARE(fetches->load(), 3);
    }

    // Signed out while polling: polling stops, the record stays in flight for
    // the next sign-in or launch.
    void signedOutKeepsTheMeetingInFlight()
    {
        make(20ms, { inFlight("mtg-3") });
        // Signed out before polling starts.
        AuthStore::shared().clear();
        m_c->startPolling("mtg-3");
        QTRY_VERIFY(!m_c->isPolling("mtg-3"));
        QTest::qWait(30);
        // Neither a status change nor a failure is written.
        QCOMPARE(m_store->record("mtg-3")->status, MeetingStatus::QUEUED);
        QVERIFY(!m_store->record("mtg-3")->failureMessage);
    }

    // At start-up every meeting in flight without an upload state is followed;
    // a call cut short by a quit, with its audio, is queued for upload instead.
    void resumeFollowsMeetingsInFlight()
    {
        MeetingRecord queued = inFlight("a-queued");
        // UPLOADING without an audio file is polled, like QUEUED and TRANSCRIBING.
        MeetingRecord cancelled = inFlight("b-uploading", MeetingStatus::UPLOADING);
        MeetingRecord interrupted = inFlight("g-interrupted", MeetingStatus::UPLOADING);
        QDir().mkpath(root());
        // UPLOADING with its audio on disk is an interrupted call, and it goes to the queue.
        meetingstest::writeRecording(root() + "/g-interrupted.m4a", 500);
        // Already queued: neither polled nor queued again.
        MeetingRecord pending = inFlight("c-pending", MeetingStatus::UPLOADING);
        pending.uploadState = UploadState::pending;
        MeetingRecord done = inFlight("d-done", MeetingStatus::DONE);
        MeetingRecord failed = inFlight("e-failed", MeetingStatus::FAILED);
        MeetingRecord transcribing = inFlight("f-transcribing", MeetingStatus::TRANSCRIBING);
        // A 10 s poll interval keeps polls from repeating during the test.
        make(10s, { queued, cancelled, pending, done, failed, transcribing, interrupted });
        m_backend->on("GET", "/v1/meeting/*",
            fake::Reply::json(200,
                R"({"meetingId":"x","progress":0,"createdAt":"2026-01-01T10:00:00Z","durationSeconds":5,"status":"QUEUED"})"));
        // Offline, so the queued upload of the interrupted call does not run.
        m_network->push(false);
        QTRY_VERIFY(!NetworkMonitor::shared().isOnline());
        m_c->resumeBackgroundPollingIfNeeded();
        QTRY_COMPARE(m_store->record("g-interrupted")->uploadState, UploadState::pending);
        QVERIFY(!m_c->isPolling("g-interrupted"));
        QVERIFY(QFileInfo::exists(root() + "/g-interrupted.m4a"));
        QTRY_VERIFY(m_c->isPolling("a-queued"));
        QVERIFY(m_c->isPolling("b-uploading"));
        QVERIFY(m_c->isPolling("f-transcribing"));
        QVERIFY(!m_c->isPolling("c-pending"));
        QVERIFY(!m_c->isPolling("d-done"));
        QVERIFY(!m_c->isPolling("e-failed"));
    }

    // ---- Reprocessing ---------------------------------------------------------

    void resubmit_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<int>("replyStatus");
        QTest::addColumn<QByteArray>("replyBody");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("polled");
        QTest::addColumn<bool>("requeued");
        // Without audio no request is sent, and the record fails with a no-retry message.
        QTest::newRow("no audio") << false << 204 << QByteArray() << "FAILED"
                                  << "Аудио удалено — повтор недоступен" << false << false;
        // 204 accepts the resubmission, and the meeting is polled again.
        QTest::newRow("accepted") << true << 204 << QByteArray() << "QUEUED"
                                  << "" << true << false;
        // needs_reupload sets the record to QUEUED and hands it to the queue, without polling it.
        QTest::newRow("needs reupload") << true << 409 << QByteArray(R"({"code":"needs_reupload","message":"x"})")
                                        << "QUEUED"
                                        << "" << false << true;
        // Any other error fails the record with the backend's message.
        QTest::newRow("refused") << true << 500 << QByteArray(R"({"code":"oops","message":"Ошибка сервера"})")
                                 << "FAILED"
                                 << "Ошибка сервера" << false << false;
    }

    void resubmit()
    {
        QFETCH(bool, audio);
        QFETCH(int, replyStatus);
        QFETCH(QByteArray, replyBody);
        QFETCH(QString, status);
        QFETCH(QString, message);
        QFETCH(bool, polled);
        QFETCH(bool, requeued);
        MeetingRecord r = inFlight("mtg-4", MeetingStatus::FAILED);
        r.failureCode = QStringLiteral("asr");
        r.failureMessage = QStringLiteral("Речь не распознана");
        QDir().mkpath(root());
        if (audio)
            meetingstest::writeRecording(root() + "/mtg-4.m4a", 100);
        make(10s, { r });
        // Offline, so a record handed to the queue stays pending.
        m_network->push(false);
        QTRY_VERIFY(!NetworkMonitor::shared().isOnline());
        // Polling of the resubmitted meeting gets its first answer late.
        m_backend->on("GET", "/v1/meeting/mtg-4/status",
            sessiontest::delayed(fake::Reply::json(200,
                                     R"({"meetingId":"mtg-4","progress":0,"createdAt":"2026-01-01T10:00:00Z",)"
                                     R"("durationSeconds":5,"status":"QUEUED"})"),
                2000));
        m_backend->on("POST", "/v1/meeting/mtg-4/reprocess",
            replyBody.isEmpty() ? fake::Reply::empty(replyStatus) : fake::Reply::json(replyStatus, replyBody));
        // The first status reply is held for 2000 ms, so the record still shows the status
        // resubmit set when it is read.
        QVERIFY(run(m_c->resubmit("mtg-4")).done);
        const MeetingRecord after = *m_store->record("mtg-4");
        QCOMPARE(meetingStatusRaw(after.status), status);
        QCOMPARE(after.failureMessage.value_or(QString()), message);
        QCOMPARE(m_backend->count("POST", "/v1/meeting/mtg-4/reprocess"), audio ? 1 : 0);
        QCOMPARE(m_c->isPolling("mtg-4"), polled);
        // Only the needs_reupload row leaves the record pending upload.
        QCOMPARE(after.uploadState == UploadState::pending, requeued);
        // A resubmission clears the old failure before it asks.
        QCOMPARE(after.failureCode.value_or(QString()), audio ? QString() : QStringLiteral("asr"));
    }

    void regenerateSummary()
    {
        MeetingRecord without = inFlight("mtg-6", MeetingStatus::DONE);
        MeetingRecord with = inFlight("mtg-8", MeetingStatus::DONE);
        with.transcript
            = MeetingTranscript::fromJson(QJsonObject { { "segments", QJsonArray {} }, { "speakers", QJsonArray {} } });
        with.title = QStringLiteral("Старое название");
        with.verboseText = QStringLiteral("Подробно");
        with.summary = MeetingSummary::fromJson(QJsonObject {
            { "text", "Старый итог" }, { "keyPoints", QJsonArray {} }, { "actionItems", QJsonArray {} } });
        with.failureMessage = QStringLiteral("Итог не получился");
        make(10s, { without, with });
        m_backend->on("POST", "/v1/meeting/mtg-8/resummarize", fake::Reply::json(200, R"({"verboseText":"Новое"})"));

        // Without a transcript nothing is sent.
        QVERIFY(run(m_c->regenerateSummary("mtg-6")).done);
        QCOMPARE(m_backend->requests("POST", "/v1/meeting/*").size(), 0);

        QCOMPARE(m_store->record("mtg-8")->verboseText, QStringLiteral("Подробно"));
        QVERIFY(run(m_c->regenerateSummary("mtg-8")).done);
        const QJsonObject body = sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/*").value(0).body);
        // The body carries only the transcript.
        QCOMPARE(body.keys(), QStringList { "transcript" });
        const MeetingRecord after = *m_store->record("mtg-8");
        QCOMPARE(after.title, QStringLiteral("Старое название"));
        QCOMPARE(after.verboseText, QStringLiteral("Новое"));
        // The old summary and failure are cleared, verboseText is taken from the reply, and the
        // title stays.
        QVERIFY(!after.summary);
        QVERIFY(!after.failureMessage);
    }

    // ---- Heartbeat -------------------------------------------------------------

    // An unanswered heartbeat stops the call recording and uploads it.
    void unansweredHeartbeatStopsAndUploads()
    {
        // A 60 s interval and 10 s grace, read from the user defaults.
        UserDefaults::setValue(QStringLiteral("meetingHeartbeatIntervalSec"), 60);
        UserDefaults::setValue(QStringLiteral("meetingHeartbeatGraceSec"), 10);
        AppSettings::shared().setMeetingHeartbeatEnabled(true);
        make(20ms);
        MeetingCoordinator *c = m_c.get();
        // The monitor runs on the driven clock and stops the coordinator when it fires.
        MeetingHeartbeatMonitor monitor({ m_clock.get(), [c] { c->stopAndUpload(); } });
        // Feeds the monitor whether the coordinator is recording.
        connect(c, &MeetingCoordinator::phaseChanged, &monitor, [&monitor](const Phase &p) {
            if (p.kind == K::recording)
                monitor.recordingStarted();
            else
                monitor.recordingStopped();
        });
        toRecording();
        QVERIFY(monitor.isRecording());
        m_clock->advance(60000);
        // After 60 s the monitor asks whether the call is still going.
        QVERIFY(monitor.prompt());
        m_clock->advance(10000);
        // Unanswered for the 10 s grace, the prompt goes away and the recording is stopped and
        // uploaded.
        QVERIFY(!monitor.prompt());
        QTRY_COMPARE_WITH_TIMEOUT(phase().kind, K::done, 20000);
        QVERIFY(m_meetings->meeting("mtg-1").finalized);
    }
};

TALVONA_TEST_MAIN(MeetingCoordinatorTest)
#include "MeetingCoordinatorTest.moc"
