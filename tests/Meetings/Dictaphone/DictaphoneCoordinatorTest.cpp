// The dictaphone coordinator against the stand-in backend, a scripted sound
// server, a real store and offline queue on a temporary folder, and a clock
// the test moves: the start roads, refusal of a second start, cancel at each
// step, the upload and offline roads, processing, and old flows that must not
// touch a newer one.
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"

#include "../../Core/Session/SessionTestSupport.h"
#include "Core/Net/NetworkMonitor.h"
#include "FakeAudioCapture.h"
#include "FakeMeetingBackend.h"
#include "FakeReachabilitySource.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"
#include "Storage/Settings/AppSettings.h"

#include <QCoroSignal>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>

using namespace std::chrono_literals;
using Phase = DictaphoneCoordinator::Phase;
using K = Phase::Kind;

namespace {

// Nanosecond counter the recorder reads as its clock. init sets it to one second and feed adds 20
// ms per block, so the recorded span is exactly what feed added: feed(600) adds 30 × 20 ms = 600
// ms.
std::atomic<int64_t> g_nowNs { 0 };

// One countdown wait, opened once by the clock.
class Gate : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Emitted only from DrivenClock::tick; the sleep coroutine waiting on this gate resumes then.
    void open();
};

// The countdown's seconds pass only when the test says so.
class DrivenClock
{
public:
    // Number of sleeps now suspended. runCountdown waits for this to be 1 before each tick, so
    // each tick ends exactly one countdown second.
    int waiting() const { return int(m_gates.size()); }
    // Takes the place of the coordinator's sleep. The requested duration is ignored, and the
    // coroutine stays suspended until tick emits open on its gate. The gate is owned by the
    // coroutine frame through the shared_ptr, and m_gates only holds its raw pointer.
    QCoro::Task<void> sleep(std::chrono::milliseconds)
    {
        auto gate = std::make_shared<Gate>();
        // Listed before the await, so a tick that comes while the coroutine is suspended finds
        // this gate.
        m_gates.append(gate.get());
        auto opened = qCoro(gate.get(), &Gate::open);
        co_await opened;
    }
    // Ends every wait begun so far, each exactly once.
    void tick()
    {
        // The list is taken and emptied before any signal is emitted. A sleep started while a
        // gate's resumption runs (the next countdown second) goes into the fresh list and waits
        // for the next tick, so it is not opened in this same pass.
        const QList<Gate *> gates = std::exchange(m_gates, {});
        for (Gate *g : gates)
            Q_EMIT g->open();
    }

private:
    QList<Gate *> m_gates;
};

// Turns a phase into the short strings the tests compare: the kind plus the one field that matters
// for it. A countdown with 3 seconds left gives "countdown3", an upload at progress 0 gives
// "uploading0", and a failure gives "failed:" followed by its message.
QString describePhase(const Phase &p)
{
    switch (p.kind) {
    case K::countdown:
        // For example, 2 seconds left gives "countdown2", which is the value the cancelAtEachStep
        // row matches on.
        return QStringLiteral("countdown%1").arg(p.secondsRemaining);
    case K::recording:
        return QStringLiteral("recording:") + meetingSourceRaw(p.source);
    case K::uploading:
        return QStringLiteral("uploading%1").arg(p.progress);
    case K::processing:
        return QStringLiteral("processing:") + meetingStatusRaw(p.serverStatus);
    case K::done:
        return QStringLiteral("done");
    case K::failed:
        return QStringLiteral("failed:") + p.message;
    case K::idle:
        return QStringLiteral("idle");
    case K::consent:
        return QStringLiteral("consent");
    case K::stopping:
        return QStringLiteral("stopping");
    case K::uploadPending:
        return QStringLiteral("uploadPending");
    case K::canceled:
        return QStringLiteral("canceled");
    }
    // Reached only for a kind value outside the listed enumerators. It yields an empty string,
    // which matches no expected phase.
    return {};
}

// Source id of the one scripted microphone. init makes it the default source, and the expected
// capture log "open:mic@16000x1" names it.
const QString kMic = QStringLiteral("mic");

} // namespace

// The backend and reachability source are made once in initTestCase. Every test function gets a
// fresh coordinator, store, queue and temporary folder from init, so requests, records and phases
// never carry over between tests.
class DictaphoneCoordinatorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<fake::FakeBackend> m_backend;
    // Meeting routes on top of m_backend. It is rebuilt in init after resetRoutes, so status
    // scripts, initiate delays and chunk failures start fresh in each test.
    std::unique_ptr<fake::FakeMeetingBackend> m_meetings;
    // Owned by ReachabilitySource once installed. The test keeps this raw pointer only to push
    // online and offline states.
    FakeReachabilitySource *m_network = nullptr;
    FakeAudioCapture m_capture;
    // Every countdown sleep of the coordinator goes through this clock, via deps.sleep.
    DrivenClock m_clock;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MeetingStore> m_store;
    std::unique_ptr<MeetingUploadQueue> m_queue;
    std::unique_ptr<DictaphoneCoordinator> m_coord;
    // Every phase the coordinator emitted, as describePhase strings in order. make clears it.
    QStringList m_phases;
    // What deps.microphoneGranted reports. With false, startRoads expects the microphone failure
    // and no initiate request.
    bool m_micGranted = true;
    // Preferences handed to the coordinator. Empty means none were loaded; startRoads then expects
    // "ru" in the initiate body.
    std::optional<BackendPreferences> m_prefs;
    // Wall time the coordinator reads through deps.now. init fixes it at 2025-03-14 10:30, which
    // is why a note without a chosen day is stored as "2025-03-14".
    QDateTime m_now;

    // Rebuilds the objects in dependency order. The coordinator goes first, then the queue, then
    // the store, because the coordinator holds raw pointers to the queue and store and the queue
    // is built on the store.
    void make()
    {
        m_coord.reset();
        m_queue.reset();
        m_store.reset();
        // The store lives in a Meetings folder inside this test's temporary directory, so file
        // checks such as the entryList in cancelAtEachStep see only this test's files.
        m_store = std::make_unique<MeetingStore>(m_dir->path() + QStringLiteral("/Meetings"));
        MeetingUploadClient client;
        // A short retry base delay, so queued retries happen well inside the test timeouts.
        client.setRetryBaseDelay(5ms);
        m_queue = std::make_unique<MeetingUploadQueue>(*m_store, client);

        DictaphoneCoordinator::Dependencies deps;
        deps.store = m_store.get();
        deps.queue = m_queue.get();
        deps.recorder.capture = &m_capture;
        // Recording time follows g_nowNs, so durations come from feed and not from real time.
        deps.recorder.clockNs = [] { return g_nowNs.load(); };
        // Status is polled every 30 ms, so the scripted processing stages arrive quickly.
        deps.pollInterval = 30ms;
        // Countdown seconds pass only when the test ticks m_clock.
        deps.sleep = [this](std::chrono::milliseconds ms) { return m_clock.sleep(ms); };
        deps.now = [this] { return m_now; };
        deps.microphoneGranted = [this]() -> QCoro::Task<bool> { co_return m_micGranted; };
        deps.preferences = [this] { return m_prefs; };
        m_coord = std::make_unique<DictaphoneCoordinator>(deps);
        // The coordinator's own uploader gets the same short retry base as the queue's client.
        m_coord->uploader().setRetryBaseDelay(5ms);
        // Every initiate must carry this profile; startRoads checks that profileId equals
        // "profile-7".
        m_coord->setProfileIdProvider([] { return std::optional<QString>(QStringLiteral("profile-7")); });
        m_phases.clear();
        // Connected before any start, so m_phases holds the flow's whole sequence from its first
        // phase.
        connect(m_coord.get(), &DictaphoneCoordinator::phaseChanged, this,
            [this](const Phase &p) { m_phases << describePhase(p); });
    }

    // A second of speech-like audio from the scripted microphone.
    void feed(int ms = 600)
    {
        // Each block is 320 frames, which is 20 ms at 16 kHz; the buffer has room for two
        // channels. The constant 0.2 amplitude keeps the signal from being silence.
        std::vector<float> block(320 * 2, 0.2f);
        // Delivers ms / 20 blocks, rounded up, with the clock moved 20 ms before each. For
        // example, 600 gives 30 blocks and 400 gives 20. In both cases finalize reports 1 second,
        // because a duration under a second counts as one.
        for (int done = 0; done < ms; done += 20) {
            g_nowNs += 20'000'000;
            m_capture.deliverTo(kMic, block.data(), 320);
        }
    }

    // Body of the i-th initiate request the backend recorded, parsed as JSON. An out-of-range i
    // gives a default-constructed request.
    QJsonObject initiateBody(int i = 0) const
    {
        return sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/initiate").value(i).body);
    }

    // Processes events for up to 10 s until the phase is recording. It returns false on timeout,
    // so callers wrap it in QVERIFY.
    bool waitRecording()
    {
        return QTest::qWaitFor([this] { return m_coord->phase().kind == K::recording; }, 10000);
    }

    // Counts the three countdown seconds away.
    void runCountdown()
    {
        // Each round waits until exactly one sleep is pending, then ends it, so the countdown goes
        // 3→2→1 and recording can begin. A tick sent before the sleep is registered would open
        // nothing, hence the QTRY wait.
        for (int n = 0; n < 3; ++n) {
            QTRY_COMPARE(m_clock.waiting(), 1);
            m_clock.tick();
        }
    }

    // DELETE requests sent for this meeting. It shows that a cancelled or failed start removed its
    // server meeting, and how many times.
    int deletes(const QString &id) const { return m_backend->count("DELETE", "/v1/meeting/" + id); }

private Q_SLOTS:
    // Runs once. The scripted reachability source is installed before the network monitor starts,
    // so the monitor reads the scripted states from the beginning; the session is then set up
    // against the fake backend.
    void initTestCase()
    {
        auto source = std::make_unique<FakeReachabilitySource>();
        m_network = source.get();
        ReachabilitySource::install(std::move(source));
        NetworkMonitor::shared().start();
        m_backend = std::make_unique<fake::FakeBackend>();
        sessiontest::setUp(*m_backend);
    }

    // Resets objects in the same dependent-first order as make, and clears routes and recorded
    // requests so counts start at zero. It then restores defaults: online, a sound server with one
    // mic as the default source, no open error, mic granted, no preferences, a fixed time, the
    // clock at one second and consent not yet accepted.
    void init()
    {
        m_coord.reset();
        m_queue.reset();
        m_store.reset();
        m_meetings.reset();
        m_backend->resetRoutes();
        m_backend->clearRequests();
        m_meetings = std::make_unique<fake::FakeMeetingBackend>(*m_backend);
        // Successive status answers give the processing phases QUEUED, TRANSCRIBING and DONE that
        // voiceNoteGoesAllTheWay expects.
        m_meetings->setStatusScript({ "QUEUED", "TRANSCRIBING", "DONE" });
        m_dir = std::make_unique<QTemporaryDir>();
        m_network->push(true);
        m_capture.serverAvailable = true;
        m_capture.sourceList = { FakeAudioCapture::source(kMic) };
        m_capture.defaultSource = kMic;
        m_capture.defaultSink = QStringLiteral("speakers");
        m_capture.openError.clear();
        m_capture.clearLog();
        m_micGranted = true;
        m_prefs.reset();
        m_now = QDateTime(QDate(2025, 3, 14), QTime(10, 30));
        g_nowNs = 1'000'000'000;
        // With consent cleared, an in-person start asks for consent unless the test accepts it
        // first.
        AppSettings::shared().setMeetingConsentAccepted(false);
        make();
    }

    // Ticks, then cancels a recording still running, then waits until the recorder reports idle,
    // so the next init never destroys a live capture.
    void cleanup()
    {
        // Countdown waits of a cancelled flow end now and find it over.
        m_clock.tick();
        if (m_coord && m_coord->recorder().state().kind == MeetingRecorder::State::Kind::recording)
            m_coord->cancel();
        QTRY_VERIFY(!m_coord || m_coord->recorder().state().kind == MeetingRecorder::State::Kind::idle);
    }

    // Every road from a start request to a running recording or its refusal.
    void startRoads_data()
    {
        QTest::addColumn<bool>("inPerson");
        QTest::addColumn<bool>("consentGiven");
        QTest::addColumn<QString>("onDate");
        QTest::addColumn<QString>("prefLanguage"); // "" none loaded
        QTest::addColumn<int>("initiateStatus"); // 200, or the error sent
        QTest::addColumn<QByteArray>("initiateError");
        QTest::addColumn<bool>("mic");
        QTest::addColumn<QStringList>("phases");
        QTest::addColumn<QString>("sentLanguage"); // "-" absent
        QTest::addColumn<QString>("storedNoteDate"); // "-" no record
        QTest::addColumn<bool>("local");

        // Empty error body for rows where the initiate goes through the default successful route.
        const QByteArray none;
        // With no preferences loaded, "ru" is sent. With no chosen day, the body has no noteDate,
        // but the record stores today's date taken from m_now.
        QTest::newRow("hotkey voice note: no date sent, today stored")
            << false << false << ""
            << "" << 200 << none << true << QStringList { "recording:VOICE_NOTE" } << "ru"
            << "2025-03-14" << false;
        QTest::newRow("voice note for a chosen day")
            << false << false << "2025-02-01"
            << "en" << 200 << none << true << QStringList { "recording:VOICE_NOTE" } << "en"
            << "2025-02-01" << false;
        // "auto" leaves the language key out of the body and leaves the record's language empty.
        QTest::newRow("language auto: none sent or stored")
            << false << false << ""
            << "auto" << 200 << none << true << QStringList { "recording:VOICE_NOTE" } << "-"
            << "2025-03-14" << false;
        // With consent stored, an in-person start shows the three countdown seconds before
        // recording.
        QTest::newRow("in person, consent given: countdown")
            << true << true << ""
            << "" << 200 << none << true
            << QStringList { "countdown3", "countdown2", "countdown1", "recording:IN_PERSON" } << "ru"
            << "2025-03-14" << false;
        QTest::newRow("in person, first time: consent, then countdown")
            << true << false << ""
            << "" << 200 << none << true
            << QStringList { "consent", "countdown3", "countdown2", "countdown1", "recording:IN_PERSON" } << "ru"
            << "2025-03-14" << false;
        // 503 and 429 do not stop the start: recording goes on under an id starting "local-", with
        // serverInitiated set to false.
        QTest::newRow("backend down: local id") << false << false << ""
                                                << "" << 503 << QByteArray(R"({"code":"unavailable","message":"x"})")
                                                << true << QStringList { "recording:VOICE_NOTE" } << "ru"
                                                << "2025-03-14" << true;
        QTest::newRow("rate limited: local id") << false << false << ""
                                                << "" << 429 << QByteArray(R"({"code":"slow_down","message":"x"})")
                                                << true << QStringList { "recording:VOICE_NOTE" } << "ru"
                                                << "2025-03-14" << true;
        // Other error statuses end in failed, showing the backend's message or the fixed text when
        // the message is empty. No record is made and the capture is not touched.
        QTest::newRow("refused for good: backend's text")
            << false << false << ""
            << "" << 403 << QByteArray(R"({"code":"quota","message":"Лимит исчерпан"})") << true
            << QStringList { "failed:Лимит исчерпан" } << "ru"
            << "-" << false;
        QTest::newRow("refused for good without text")
            << false << false << ""
            << "" << 400 << QByteArray(R"({"code":"bad","message":""})") << true
            << QStringList { "failed:Не удалось начать запись." } << "ru"
            << "-" << false;
        // A refused microphone fails before any request, so there is neither a sent language nor a
        // stored record.
        QTest::newRow("no microphone")
            << false << false << ""
            << "" << 200 << none << false
            << QStringList { "failed:Нет доступа к микрофону. Разрешите его в настройках системы." } << "-"
            << "-" << false;
    }

    // Applies the row's settings and starts the flow. It answers consent if asked and runs the
    // countdown, then checks the phases, the initiate body, the stored record and the capture log.
    void startRoads()
    {
        QFETCH(bool, inPerson);
        QFETCH(bool, consentGiven);
        QFETCH(QString, onDate);
        QFETCH(QString, prefLanguage);
        QFETCH(int, initiateStatus);
        QFETCH(QByteArray, initiateError);
        QFETCH(bool, mic);
        QFETCH(QStringList, phases);
        QFETCH(QString, sentLanguage);
        QFETCH(QString, storedNoteDate);
        QFETCH(bool, local);

        AppSettings::shared().setMeetingConsentAccepted(consentGiven);
        m_micGranted = mic;
        // An empty prefLanguage leaves m_prefs unset, which stands for no preferences loaded.
        if (!prefLanguage.isEmpty()) {
            BackendPreferences prefs;
            prefs.transcribeLanguage = prefLanguage;
            m_prefs = prefs;
        }
        // Status 200 keeps the default initiate route; any other status replaces it with that
        // error reply.
        if (initiateStatus != 200)
            m_backend->on("POST", "/v1/meeting/initiate", fake::Reply::json(initiateStatus, initiateError));
        // An empty onDate in the row means the start gets no day argument.
        const std::optional<QString> date = onDate.isEmpty() ? std::nullopt : std::optional<QString>(onDate);

        if (inPerson)
            m_coord->startInPerson(date);
        else
            m_coord->startVoiceNote(date);
        // The flow waits at consent until consentAccepted is called, and that call must also store
        // the acceptance.
        if (inPerson && !consentGiven) {
            QCOMPARE(m_coord->phase().kind, K::consent);
            m_coord->consentAccepted();
            QVERIFY(AppSettings::shared().meetingConsentAccepted());
        }
        // The countdown runs only for in-person starts with the microphone granted; the
        // no-microphone road never reaches it.
        if (inPerson && mic)
            runCountdown();
        // Waits for the expected number of phases, then 50 ms more, so an extra late phase would
        // make the lists differ.
        QTRY_COMPARE_WITH_TIMEOUT(m_phases.size(), phases.size(), 10000);
        QTest::qWait(50);
        QCOMPARE(m_phases, phases);

        // A refused microphone means no initiate request and no record.
        if (!mic) {
            QCOMPARE(m_backend->count("POST", "/v1/meeting/initiate"), 0);
            QVERIFY(m_store->meetings().isEmpty());
            return;
        }
        const QJsonObject body = initiateBody();
        QCOMPARE(body.value("source").toString(), inPerson ? "IN_PERSON" : "VOICE_NOTE");
        QCOMPARE(body.value("profileId").toString(), QStringLiteral("profile-7"));
        // noteDate is sent only for a chosen day.
        QCOMPARE(body.contains("noteDate"), !onDate.isEmpty());
        if (!onDate.isEmpty())
            QCOMPARE(body.value("noteDate").toString(), onDate);
        QCOMPARE(body.contains("language"), sentLanguage != "-");
        if (sentLanguage != "-")
            QCOMPARE(body.value("language").toString(), sentLanguage);

        // A refused start leaves nothing behind: no record, no active id, and an empty capture
        // log.
        if (storedNoteDate == "-") {
            QVERIFY(m_store->meetings().isEmpty());
            QVERIFY(!m_coord->activeMeetingId());
            QCOMPARE(m_capture.log(), QString());
            return;
        }
        const QString id = *m_coord->activeMeetingId();
        // A "local-" id appears exactly in the rows where the initiate failed with 503 or 429.
        QCOMPARE(id.startsWith("local-"), local);
        const MeetingRecord r = *m_store->record(id);
        QCOMPARE(r.status, MeetingStatus::UPLOADING);
        QCOMPARE(r.noteDate, std::optional<QString>(storedNoteDate));
        QCOMPARE(r.channelLayout, std::optional<QString>("mono"));
        QCOMPARE(r.language, sentLanguage == "-" ? std::nullopt : std::optional<QString>(sentLanguage));
        // serverInitiated is false for local ids and absent for meetings the server opened.
        QCOMPARE(r.serverInitiated, local ? std::optional<bool>(false) : std::nullopt);
        QCOMPARE(r.sourceKind(), inPerson ? MeetingSource::inPerson : MeetingSource::voiceNote);
        // The capture was connected once and opened the mic at 16 kHz with one channel, which
        // matches the record's "mono" layout.
        QCOMPARE(m_capture.log(), QStringLiteral("connect;open:mic@16000x1"));
        QCOMPARE(m_coord->activeSource(), inPerson ? MeetingSource::inPerson : MeetingSource::voiceNote);
    }

    // One recording at a time: starts while one is starting, counting down,
    // recording or stopping are refused; so is a start after an offline
    // recording until its result is dismissed.
    void secondStartIsRefused()
    {
        // The initiate is held for 300 ms, so the following calls arrive while the first start is
        // still in progress: isStarting is true and the phase is still idle.
        m_meetings->setInitiateDelay(300);
        m_coord->startVoiceNote();
        QVERIFY(m_coord->isStarting());
        QCOMPARE(m_coord->phase().kind, K::idle);
        m_coord->startVoiceNote();
        m_coord->startInPerson();
        m_coord->toggleVoiceNote();
        m_coord->toggleInPerson();
        QVERIFY(waitRecording());
        // All four calls made during starting were refused: there is one initiate, and the meeting
        // is the server's first, "mtg-1".
        QCOMPARE(m_backend->count("POST", "/v1/meeting/initiate"), 1);
        QCOMPARE(*m_coord->activeMeetingId(), QStringLiteral("mtg-1"));

        // Starts made while recording are refused as well; the phase stays recording and no second
        // initiate is sent.
        m_coord->startVoiceNote();
        m_coord->startInPerson();
        QTest::qWait(50);
        QCOMPARE(m_coord->phase().kind, K::recording);
        QCOMPARE(m_backend->count("POST", "/v1/meeting/initiate"), 1);

        // Either hotkey stops the recording, whatever its kind.
        m_meetings->failChunk(0, 100, fake::Reply::json(503, R"({"code":"down","message":"x"})"));
        // Offline, with failing chunk replies, the upload cannot finish, so the stop ends in
        // uploadPending.
        m_network->push(false);
        feed();
        m_coord->toggleInPerson();
        // The stop shows stopping right away, before the upload work.
        QCOMPARE(m_coord->phase().kind, K::stopping);
        m_coord->startVoiceNote();
        QTRY_COMPARE_WITH_TIMEOUT(m_coord->phase().kind, K::uploadPending, 15000);
        // In uploadPending neither a hotkey nor a start opens a new recording; only dismissResult
        // returns to idle and clears the active id.
        m_coord->toggleVoiceNote();
        m_coord->startInPerson();
        QCOMPARE(m_coord->phase().kind, K::uploadPending);
        QCOMPARE(m_backend->count("POST", "/v1/meeting/initiate"), 1);
        m_coord->dismissResult();
        QCOMPARE(m_coord->phase().kind, K::idle);
        QVERIFY(!m_coord->activeMeetingId());
    }

    // A cancel at any step ends the flow in "canceled" and leaves neither a
    // record, nor audio, nor a meeting on the server; nothing comes back later.
    void cancelAtEachStep_data()
    {
        QTest::addColumn<QString>("at"); // the phase (or moment) at which cancel is called
        QTest::addColumn<bool>("inPerson");
        QTest::newRow("consent") << "consent" << true;
        QTest::newRow("countdown 2") << "countdown2" << true;
        // "opening" means cancelling while the delayed initiate is in flight. No phase has that
        // name, so the test cancels by hand.
        QTest::newRow("opening the meeting") << "opening" << false;
        QTest::newRow("countdown 1, opening") << "opening" << true;
        QTest::newRow("recording") << "recording:VOICE_NOTE" << false;
        QTest::newRow("stopping") << "stopping" << false;
        QTest::newRow("uploading") << "uploading0" << false;
        QTest::newRow("processing") << "processing:QUEUED" << false;
    }

    void cancelAtEachStep()
    {
        QFETCH(QString, at);
        QFETCH(bool, inPerson);
        // Consent is accepted beforehand except in the consent row, so in-person rows go straight
        // to the countdown.
        AppSettings::shared().setMeetingConsentAccepted(at != "consent");
        if (at == "opening")
            m_meetings->setInitiateDelay(300);
        bool canceled = false;
        // Cancels from inside the phaseChanged emission the first time the described phase equals
        // the row's value. The flag stops a second matching phase from cancelling again.
        connect(m_coord.get(), &DictaphoneCoordinator::phaseChanged, this, [&](const Phase &p) {
            if (!canceled && describePhase(p) == at) {
                canceled = true;
                m_coord->cancel();
            }
        });
        // Stopping, uploading and processing only happen after a stop, so those rows stop the
        // recording as soon as it starts.
        const bool stopFirst = at == "stopping" || at.startsWith("uploading") || at.startsWith("processing");
        connect(m_coord.get(), &DictaphoneCoordinator::phaseChanged, this, [&, stopFirst](const Phase &p) {
            // Deferred with a zero timer, so feed and the stop run after the phase signal has
            // returned rather than inside it.
            if (stopFirst && p.kind == K::recording)
                QTimer::singleShot(0, this, [this] {
                    feed();
                    m_coord->stopAndUpload();
                });
        });

        if (inPerson)
            m_coord->startInPerson();
        else
            m_coord->startVoiceNote();
        // One tick ends the first countdown second. That emits countdown2, where the cancel
        // happens, before any initiate.
        if (inPerson && at == "countdown2")
            m_clock.tick();
        // Finishes the countdown, then waits until the delayed initiate has actually been sent.
        if (inPerson && at == "opening") {
            runCountdown();
            QTRY_VERIFY(m_backend->count("POST", "/v1/meeting/initiate") == 1);
        }
        // Cancels 20 ms into the 300 ms initiate delay.
        if (at == "opening") {
            QTest::qWait(20);
            canceled = true;
            m_coord->cancel();
        }

        // Waits for the cancel, then for the canceled phase. After that, the active meeting,
        // source and starting flag are all gone.
        QTRY_VERIFY_WITH_TIMEOUT(canceled, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_coord->phase().kind, K::canceled, 10000);
        QVERIFY(!m_coord->activeMeetingId());
        QVERIFY(!m_coord->activeSource());
        QVERIFY(!m_coord->isStarting());

        QStringList opened; // the stand-in numbers its meetings from 1
        // One id for each initiate the backend received, numbered "mtg-1" upward.
        for (int i = 1; i <= m_meetings->initiateCount(); ++i)
            opened << QStringLiteral("mtg-%1").arg(i);
        // Only the consent and countdown2 rows cancel before any meeting is opened.
        QCOMPARE(opened.isEmpty(), at == "consent" || at == "countdown2");
        // Each opened meeting must be deleted on the server.
        for (const QString &id : opened)
            QTRY_COMPARE_WITH_TIMEOUT(deletes(id), 1, 10000);
        QTest::qWait(300); // late steps of the cancelled flow would show by now
        QCOMPARE(m_coord->phase().kind, K::canceled);
        QCOMPARE(m_store->meetings().size(), 0);
        // Besides the record list, no file may remain in the store's folder.
        QCOMPARE(QDir(m_store->rootDirectory()).entryList(QDir::Files), QStringList());
        QCOMPARE(m_coord->recorder().state().kind, MeetingRecorder::State::Kind::idle);
        QVERIFY(m_coord->polledMeetings().isEmpty());
        QVERIFY(!m_coord->isCapturing());
        if (at == "countdown2")
            QCOMPARE(m_backend->count("POST", "/v1/meeting/initiate"), 0);
        // The count is still exactly one after the wait, so no late step deleted a meeting again.
        for (const QString &id : opened)
            QCOMPARE(deletes(id), 1);
        // The server keeps no meeting at all.
        QCOMPARE(m_meetings->meetingIds(), QStringList());
    }

    // Online: stop, one chunk, finalize, processing with the server's stages,
    // the full result in the record, one acknowledgement.
    void voiceNoteGoesAllTheWay()
    {
        // Records each capturing change; the first reports true at the start and the last reports
        // false at the end.
        QSignalSpy capturing(m_coord.get(), &DictaphoneCoordinator::capturingChanged);
        m_coord->startVoiceNote();
        // isCapturing is true as soon as the start is asked for, before the recording phase
        // arrives.
        QVERIFY(m_coord->isCapturing());
        QVERIFY(waitRecording());
        const QString id = *m_coord->activeMeetingId();
        feed(400);
        m_coord->stopAndUpload();
        QTRY_COMPARE_WITH_TIMEOUT(m_coord->phase().kind, K::done, 20000);
        QCOMPARE(m_coord->phase().meetingId, id);
        // The full online sequence: the stop, upload progress 0 then 1, the three scripted server
        // stages, then done.
        QCOMPARE(m_phases,
            QStringList({ "recording:VOICE_NOTE", "stopping", "uploading0", "uploading1", "processing:QUEUED",
                "processing:TRANSCRIBING", "processing:DONE", "done" }));
        QVERIFY(!m_coord->isCapturing());
        QCOMPARE(capturing.first().first().toBool(), true);
        QCOMPARE(capturing.last().first().toBool(), false);

        const QJsonObject finalize
            = sessiontest::jsonOf(m_backend->requests("POST", "/v1/meeting/" + id + "/finalize").value(0).body);
        QCOMPARE(finalize.value("durationSec").toInt(), 1); // under a second counts as one
        QCOMPARE(finalize.value("channelLayout").toString(), QStringLiteral("mono"));
        QTRY_VERIFY(m_meetings->meeting(id).acked);
        QTest::qWait(100);
        QCOMPARE(m_backend->count("POST", "/v1/meeting/" + id + "/ack"), 1);
        const MeetingRecord r = *m_store->record(id);
        QCOMPARE(r.status, MeetingStatus::DONE);
        // The finished record is marked deleted from the server and has a completion time, and its
        // audio file stays on disk.
        QVERIFY(r.deletedFromServer);
        QVERIFY(r.completedAt);
        QCOMPARE(r.durationSeconds, 1);
        QVERIFY(QFile::exists(m_store->audioPath(id)));
        // Once the meeting is done, it is no longer polled.
        QVERIFY(m_coord->polledMeetings().isEmpty());

        m_coord->dismissResult();
        QCOMPARE(m_coord->phase().kind, K::idle);
        m_coord->startVoiceNote(); // startable again
        QVERIFY(waitRecording());
    }

    // What follows the stop when the meeting cannot be uploaded now, or at all.
    void uploadOutcomes_data()
    {
        QTest::addColumn<bool>("offlineStart");
        QTest::addColumn<int>("chunkStatus");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("recordStatus");
        QTest::addColumn<bool>("pending");
        // A 503 on the initiate gives a local id; with the network down, not even a chunk is sent,
        // so the only meeting request is the initiate.
        QTest::newRow("made offline: queued, no upload")
            << true << 200 << "uploadPending" << int(MeetingStatus::UPLOADING) << true;
        QTest::newRow("server error: queued")
            << false << 503 << "uploadPending" << int(MeetingStatus::UPLOADING) << true;
        QTest::newRow("time-out: queued") << false << 408 << "uploadPending" << int(MeetingStatus::UPLOADING) << true;
        // 413 counts as final: the record becomes FAILED with the backend's message and nothing is
        // left to upload.
        QTest::newRow("refused for good: failed")
            << false << 413 << "failed:Слишком большой файл" << int(MeetingStatus::FAILED) << false;
    }

    void uploadOutcomes()
    {
        QFETCH(bool, offlineStart);
        QFETCH(int, chunkStatus);
        QFETCH(QString, phase);
        QFETCH(int, recordStatus);
        QFETCH(bool, pending);
        m_network->push(false); // the queue keeps what it is given
        if (offlineStart)
            m_backend->on("POST", "/v1/meeting/initiate", fake::Reply::json(503, R"({"code":"down","message":"x"})"));
        // Chunk requests are answered with the row's status and message.
        if (chunkStatus != 200)
            m_meetings->failChunk(
                0, 100, fake::Reply::json(chunkStatus, R"({"code":"too_big","message":"Слишком большой файл"})"));
        m_coord->startVoiceNote();
        QVERIFY(waitRecording());
        const QString id = *m_coord->activeMeetingId();
        feed();
        m_coord->stopAndUpload();
        // Waits until the last emitted phase equals the expected one.
        QTRY_VERIFY_WITH_TIMEOUT(m_phases.last() == phase, 20000);
        // No row gets as far as finalize.
        QCOMPARE(m_backend->count("POST", "/v1/meeting/" + id + "/finalize"), 0);
        if (offlineStart)
            QCOMPARE(m_backend->requests("POST", "/v1/meeting/*").size(), 1); // the initiate only
        // QTRY, because the record's pending flag may settle after the phase is shown.
        QTRY_COMPARE(m_store->record(id)->needsUpload(), pending);
        const MeetingRecord r = *m_store->record(id);
        QCOMPARE(int(r.status), recordStatus);
        QCOMPARE(r.channelLayout, std::optional<QString>("mono"));
        QCOMPARE(r.durationSeconds, 1);
        QVERIFY(QFile::exists(m_store->audioPath(id)));
        if (recordStatus == int(MeetingStatus::FAILED))
            QCOMPARE(r.failureMessage, std::optional<QString>("Слишком большой файл"));
    }

    // Server processing that ends badly: the record keeps the code and the
    // text, the phase shows the text.
    void processingFailures_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QJsonValue>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code"); // "" none
        // With a code and no message, the code itself becomes the text shown.
        QTest::newRow("code only") << "FAILED" << QJsonValue(QJsonObject { { "code", "x" } }) << "x"
                                   << "x";
        QTest::newRow("message") << "FAILED"
                                 << QJsonValue(QJsonObject { { "code", "asr" }, { "message", "Тишина в записи" } })
                                 << "Тишина в записи"
                                 << "asr";
        // With no error object, each status has its own fixed text, and no code is stored.
        QTest::newRow("failed, no error") << "FAILED" << QJsonValue() << "Обработка не удалась"
                                          << "";
        QTest::newRow("expired, no error") << "EXPIRED" << QJsonValue() << "Срок хранения истёк"
                                           << "";
    }

    void processingFailures()
    {
        QFETCH(QString, status);
        QFETCH(QJsonValue, error);
        QFETCH(QString, text);
        QFETCH(QString, code);
        m_coord->startVoiceNote();
        QVERIFY(waitRecording());
        const QString id = *m_coord->activeMeetingId();
        // This report takes the place of the scripted statuses for this meeting before the stop,
        // so the first poll already sees the final status.
        QJsonObject report { { "meetingId", id }, { "status", status }, { "progress", 0 },
            { "createdAt", "2025-03-14T10:30:00Z" }, { "durationSeconds", 1 } };
        // The error key is added only when the row supplies an error.
        if (!error.isUndefined() && !error.isNull())
            report.insert("error", error);
        m_backend->on("GET", "/v1/meeting/" + id + "/status",
            fake::Reply::json(200, QJsonDocument(report).toJson(QJsonDocument::Compact)));
        feed();
        m_coord->stopAndUpload();
        // The whole phase is compared with Phase::failed(text), message included.
        QTRY_COMPARE_WITH_TIMEOUT(m_coord->phase(), Phase::failed(text), 20000);
        // FAILED and EXPIRED each map to their own record status.
        QTRY_COMPARE(m_store->record(id)->status, status == "FAILED" ? MeetingStatus::FAILED : MeetingStatus::EXPIRED);
        const MeetingRecord r = *m_store->record(id);
        QCOMPARE(r.failureMessage, std::optional<QString>(text));
        QCOMPARE(r.failureCode, code.isEmpty() ? std::nullopt : std::optional<QString>(code));
    }

    // After dismissResult the meeting is still followed and its record
    // completed, but the phase belongs to the next recording: a late upload
    // or result of the older meeting must not replace it.
    void olderMeetingLeavesNewerRecordingAlone()
    {
        // Every meeting GET answers busy, so the first meeting's status cannot be read yet.
        m_backend->on("GET", "/v1/meeting/*", fake::Reply::json(503, R"({"code":"busy","message":"x"})"));
        // A delayed failing chunk reply keeps the first meeting in uploading while the result is
        // dismissed and the second recording starts.
        m_meetings->failChunk(
            0, 1, sessiontest::delayed(fake::Reply::json(503, R"({"code":"busy","message":"x"})"), 400));
        m_coord->startVoiceNote();
        QVERIFY(waitRecording());
        const QString first = *m_coord->activeMeetingId();
        feed();
        m_coord->stopAndUpload();
        QTRY_COMPARE_WITH_TIMEOUT(m_coord->phase().kind, K::uploading, 10000);
        // dismissResult during the upload returns to idle, so a new start is allowed while the
        // first meeting is still being followed.
        m_coord->dismissResult();
        m_coord->startVoiceNote();
        QVERIFY(waitRecording());
        const QString second = *m_coord->activeMeetingId();
        QVERIFY(second != first);

        // Now the first meeting's upload is through and its processing fails.
        m_backend->on("GET", "/v1/meeting/" + first + "/status",
            fake::Reply::json(200,
                QJsonDocument(QJsonObject { { "meetingId", first }, { "status", "FAILED" }, { "progress", 0 },
                                  { "createdAt", "2025-03-14T10:30:00Z" }, { "durationSeconds", 1 } })
                    .toJson(QJsonDocument::Compact)));
        // The first meeting's record reaches FAILED, which shows it was still followed after the
        // dismiss.
        QTRY_COMPARE_WITH_TIMEOUT(m_store->record(first)->status, MeetingStatus::FAILED, 15000);
        // Gives any late phase from the first meeting time to show; the phase must still be the
        // second recording.
        QTest::qWait(100);
        QCOMPARE(m_coord->phase().kind, K::recording);
        QCOMPARE(*m_coord->activeMeetingId(), second);
        m_coord->toggleVoiceNote(); // the running recording can still be stopped
        QCOMPARE(m_coord->phase().kind, K::stopping);
    }

    // The recorder cannot start after the meeting was opened: the meeting is
    // deleted on the server, then the record; the failure names the cause.
    void recorderFailureUndoesTheStart()
    {
        // The open error makes the recorder fail after the initiate has already succeeded.
        m_capture.openError = QStringLiteral("устройство занято");
        m_coord->startVoiceNote();
        QTRY_COMPARE_WITH_TIMEOUT(m_coord->phase().kind, K::failed, 10000);
        // The failure text is this fixed prefix followed by the cause.
        QVERIFY(m_coord->phase().message.startsWith("Не удалось запустить запись: "));
        QCOMPARE(m_meetings->initiateCount(), 1);
        QTRY_COMPARE(deletes(QStringLiteral("mtg-1")), 1); // the stand-in's first id
        // The active id and the local record are both cleared once the server delete is done.
        QTRY_VERIFY(!m_coord->activeMeetingId());
        QTRY_VERIFY(m_store->meetings().isEmpty());
        QVERIFY(!m_coord->isCapturing());
        QVERIFY(!m_coord->isStarting());
        // A start after the failure is allowed again.
        m_capture.openError.clear();
        m_coord->startVoiceNote();
        QVERIFY(waitRecording());
    }

    void durationIsWholeSecondsAtLeastOne_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<qint64>("seconds");
        // Whole seconds are kept by dropping the fraction: 25.9 gives 25. Below one second, 0 and
        // NaN all give the floor of 1, and 1.0 stays 1.
        QTest::newRow("25.9") << 25.9 << qint64(25);
        QTest::newRow("0.4") << 0.4 << qint64(1);
        QTest::newRow("0") << 0.0 << qint64(1);
        QTest::newRow("1.0") << 1.0 << qint64(1);
        QTest::newRow("nan") << std::nan("") << qint64(1);
    }

    void durationIsWholeSecondsAtLeastOne()
    {
        QFETCH(double, elapsed);
        QFETCH(qint64, seconds);
        QCOMPARE(DictaphoneCoordinator::durationSeconds(elapsed), seconds);
    }

    // The full meeting fills the record; Asana fields already synced locally
    // are kept as they are.
    void fullResultKeepsLocalAsanaSync()
    {
        // A record still summarizing, with a title and an Asana sync that was done locally.
        MeetingRecord r(QStringLiteral("m1"), MeetingStatus::SUMMARIZING, QDateTime::currentDateTimeUtc());
        r.title = QStringLiteral("Старое");
        r.asanaSyncedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        r.asanaProjectGid = QStringLiteral("p-local");
        MeetingFullResponse full;
        full.status = MeetingStatus::DONE;
        full.asanaSyncedAt = QDateTime(QDate(2025, 2, 2), QTime(0, 0), Qt::UTC);
        full.asanaProjectGid = QStringLiteral("p-server");
        full.asanaTaskGids = QList<QString> { QStringLiteral("t1") };
        full.noteDate = QStringLiteral("2025-03-01");
        const QDateTime at(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);
        MeetingRecord synced = r;
        // With a local asanaSyncedAt, the server's Asana fields are ignored, so the project stays
        // "p-local" and the task gids stay absent. The local title is kept, completedAt takes the
        // given time, and NoteFields::take brings in the server's noteDate.
        synced.applyFull(full, at, MeetingRecord::NoteFields::take);
        QCOMPARE(synced.asanaProjectGid, std::optional<QString>("p-local"));
        QVERIFY(!synced.asanaTaskGids);
        QCOMPARE(synced.title, std::optional<QString>("Старое"));
        QCOMPARE(synced.completedAt, std::optional<QDateTime>(at));
        QCOMPARE(synced.noteDate, std::optional<QString>("2025-03-01"));
        QVERIFY(synced.deletedFromServer);

        MeetingRecord fresh = r;
        // Without a local sync time, the server's Asana project and tasks are taken.
        fresh.asanaSyncedAt.reset();
        fresh.applyFull(full, at, MeetingRecord::NoteFields::take);
        QCOMPARE(fresh.asanaProjectGid, std::optional<QString>("p-server"));
        QCOMPARE(fresh.asanaTaskGids, std::optional<QList<QString>>(QList<QString> { "t1" }));

        // A call keeps its own day and source whatever the backend says.
        MeetingRecord call = r;
        full.source = MeetingSource::voiceNote;
        // Without take, the record keeps its own noteDate and source even though full reports a
        // voice note, while status and the server-deletion flag are still updated.
        call.applyFull(full, at);
        QCOMPARE(call.noteDate, r.noteDate);
        QCOMPARE(call.source, r.source);
        QCOMPARE(call.status, MeetingStatus::DONE);
        QVERIFY(call.deletedFromServer);
    }
};

TALVONA_TEST_MAIN(DictaphoneCoordinatorTest)
#include "DictaphoneCoordinatorTest.moc"
