/*
 * Tests PipelineCoordinator, which records, uploads, pastes streamed text and stores history
 * through one Dependencies bundle. Harness fills that bundle with lambdas that append each call to
 * one log. It also writes a small audio file and plays a scripted reply into an AsyncEventQueue
 * when the upload begins. Most tests call startRecording, then stopAndProcess, then wait until the
 * state reaches Idle or Error. They then compare the call log, the sequence of state names, the
 * history store and clean-up against expected values. One test swaps the injector fakes for
 * installed fake clipboard and key synthesizers to check when the user's clipboard is read and
 * restored.
 */
#include "Services/Dictation/PipelineCoordinator.h"
#include "Core/Net/TransportError.h"
#include "Core/Paste/TextInjector.h"
#include "FakeKeySynthesizer.h"
#include "FakeSlowClipboard.h"
#include "LogCapture.h"
#include "Services/Dictation/AsyncEventQueue.h"
#include "Services/Dictation/DictateClientError.h"
#include "Storage/History/HistoryStore.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <stdexcept>

using State = PipelineCoordinator::State;
using Mic = PipelineCoordinator::MicAuthorization;

// One step of a scripted reply: an event, or the stream failing with
// `error` when set, else with a DictateClientError of the message `fail`.
struct Step
{
    // When set, deps() pushes this event and ignores the other two fields.
    std::optional<DictateEvent> event;
    QString fail;
    std::exception_ptr error;
};
using Script = QList<Step>;
// Needed so the Script type can be a QTest data column.
Q_DECLARE_METATYPE(Script)

namespace {

Step ev(DictateEvent e) { return Step { std::move(e), {}, nullptr }; }
Step failWith(const QString &message) { return Step { std::nullopt, message, nullptr }; }
// Wraps a TransportError built from a Qt error code and Qt's English text. The queue can then be
// finished with it and the coordinator sees a transport failure.
Step failWith(QNetworkReply::NetworkError error, const char *qtText)
{
    return Step { std::nullopt, {}, std::make_exception_ptr(TransportError(error, QString::fromLatin1(qtText))) };
}

// Everything the coordinator uses, faked, with one log of what it was asked.
struct Harness
{
    // Every call the coordinator made on the fakes, in order. Tests compare it whole, so any added
    // or reordered call fails them.
    QStringList log;
    // Holds the history file and the fake recording. Both are removed with the harness.
    QTemporaryDir dir;
    // Declared after dir on purpose: members are built in declaration order, so dir already exists
    // when its path is taken.
    HistoryStore history { dir.filePath(QStringLiteral("history.json")) };

    bool recording = false;
    QString file;
    double duration = 1.0;
    // When false, start returns a path but never creates the file, which gives the "no file"
    // ending.
    bool makeFile = true;
    // When set, start throws a runtime_error with this text before it logs or records anything.
    std::optional<QString> startError;
    Mic mic = Mic::Authorized;
    // The answer that requestMicAccess gives when the permission state is NotDetermined.
    bool grantOnRequest = true;
    bool loggedIn = true;
    int freshTokenCalls = 0;
    int refreshMeCalls = 0;

    int dictateCalls = 0;
    // Replaced on each dictate call. Tests with an empty script push into it and finish it by
    // hand.
    std::shared_ptr<AsyncEventQueue<DictateEvent>> reply;
    Script script; // played at once when the upload starts

    QStringList states;

    // The 60-second default keeps an error state on screen for the length of a test.
    // errorReturnsToIdleByItself passes 400 to see the reset happen.
    PipelineCoordinator::Dependencies deps(int errorResetMs = 60000)
    {
        PipelineCoordinator::Dependencies d;
        d.recorder.start = [this] {
            if (startError)
                throw std::runtime_error(startError->toStdString());
            log << QStringLiteral("rec:start");
            recording = true;
            // The name is fixed so the expected "upload:" log entry can be written out in full.
            file = dir.filePath(QStringLiteral("talvona-1700000000.m4a"));
            if (makeFile) {
                QFile f(file);
                f.open(QIODevice::WriteOnly);
                f.write("audio");
            }
            return file;
        };
        d.recorder.stop = [this] {
            log << QStringLiteral("rec:stop");
            recording = false;
        };
        d.recorder.isRecording = [this] { return recording; };
        d.recorder.lastFileURL = [this] { return file; };
        d.recorder.lastDuration = [this] { return duration; };
        d.recorder.prewarm = [this] { log << QStringLiteral("rec:prewarm"); };
        d.injector.paste = [this](const QString &t) { log << QStringLiteral("paste:") + t; };
        d.injector.startIncrementalSession = [this] { log << QStringLiteral("session"); };
        d.injector.pasteIncremental = [this](const QString &t) { log << QStringLiteral("piece:") + t; };
        d.injector.finishIncrementalSession = [this] { log << QStringLiteral("finish"); };
        d.injector.prepare = [this] { log << QStringLiteral("clip:prepare"); };
        d.injector.releasePrepared = [this] { log << QStringLiteral("clip:release"); };
        // Counts the calls, logs only the file's base name, then builds a fresh queue and plays
        // the whole script into it before the coordinator reads anything.
        d.dictate = [this](const QString &f) {
            ++dictateCalls;
            log << QStringLiteral("upload:") + QFileInfo(f).fileName();
            reply = AsyncEventQueue<DictateEvent>::create();
            for (const Step &s : script) {
                if (s.event)
                    reply->push(*s.event);
                else
                    reply->finish(s.error ? s.error : std::make_exception_ptr(DictateClientError(s.fail)));
            }
            // An empty script leaves the queue open, so a test can push events one at a time and
            // see each handled.
            if (!script.isEmpty())
                reply->finish();
            return AsyncEventQueue<DictateEvent>::consume(reply);
        };
        // A pointer to the harness member, so the Harness must outlive the coordinator. Each test
        // declares it first.
        d.history = &history;
        // Fixed values that replies() expects to find in the stored history item.
        d.frontmostApp = [] {
            return FocusedApp::Info { QStringLiteral("Редактор"), QStringLiteral("org.example.Editor") };
        };
        d.micAuthorization = [this] { return mic; };
        d.requestMicAccess = [this]() -> QCoro::Task<bool> {
            log << QStringLiteral("mic:ask");
            co_return grantOnRequest;
        };
        d.isLoggedIn = [this] { return loggedIn; };
        // Only counted. replies() expects two calls per dictation.
        d.ensureFreshToken = [this]() -> QCoro::Task<void> {
            ++freshTokenCalls;
            co_return;
        };
        d.refreshMe = [this]() -> QCoro::Task<void> {
            ++refreshMeCalls;
            co_return;
        };
        // Compared with lastDuration. endsOfARecording shows that 0.4 passes and 0.399 does not,
        // so a duration equal to the minimum is enough.
        d.minDuration = [] { return 0.4; };
        d.playRecordStart = [this] { log << QStringLiteral("cue:start"); };
        d.playTranscriptionReady = [this] { log << QStringLiteral("cue:ready"); };
        d.errorResetMs = errorResetMs;
        return d;
    }

    // Follows the state, one entry per change of kind (ticks fold into one).
    void watch(PipelineCoordinator &c)
    {
        QObject::connect(&c, &PipelineCoordinator::stateChanged, &c, [this](const State &s) {
            // Every Recording state maps to one name whatever its elapsed time. Other kinds use
            // toString, which gives names such as "error(<message>)" in the expected lists.
            const QString name = s.kind == State::Kind::Recording ? QStringLiteral("recording") : s.toString();
            // Consecutive equal names are dropped. For example, two "cleaning" statuses with
            // pieces between them still leave one "cleaning" entry.
            if (states.isEmpty() || states.last() != name)
                states << name;
        });
    }

    // False when start never produced a path, so a test cannot pass just because no file was ever
    // made.
    bool fileGone() const { return !file.isEmpty() && !QFile::exists(file); }
};

// Idle and Error are the two states where a dictation has finished.
bool settled(const PipelineCoordinator &c)
{
    const auto k = c.state().kind;
    return k == State::Kind::Idle || k == State::Kind::Error;
}

} // namespace

class PipelineCoordinatorTest : public QObject
{
    Q_OBJECT

    // Starts, stops and waits until the dictation has ended one way or another.
    void dictate(Harness &h, PipelineCoordinator &c)
    {
        c.startRecording();
        QCOMPARE(c.state().kind, State::Kind::Recording);
        c.stopAndProcess();
        // Waits for at least one state after "recording", and then for a settled state, up to 20
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(h.states.size() > 1 && settled(c), 20000);
    }

private Q_SLOTS:
    void replies_data()
    {
        QTest::addColumn<Script>("script");
        // Calls logged after the upload began, appended to the fixed prefix that replies() builds.
        QTest::addColumn<QStringList>("calls"); // after the upload started
        QTest::addColumn<QStringList>("states"); // after recording
        QTest::addColumn<QString>("historyText"); // empty: nothing stored
        // Whether exactly one "dictate done diverged" log line is expected.
        QTest::addColumn<bool>("divergedLogged");

        const QString f = QStringLiteral("Привет, мир. Как дела?");
        // The pieces join to "Привет, мир.", and the done text starts with that. So the rest, "
        // Как дела?", is pasted as one more piece before the session finishes. The repeated
        // "cleaning" status shows up only once in the state list.
        QTest::newRow("stages, pieces, then the missing end")
            << Script { ev(DictateEvent::status("transcribing")), ev(DictateEvent::status("cleaning")),
                   ev(DictateEvent::chunk("Привет, ")), ev(DictateEvent::chunk("мир.")),
                   ev(DictateEvent::status("cleaning")), ev(DictateEvent::done(f, 4)) }
            << QStringList { "session", "piece:Привет, ", "piece:мир.", "piece: Как дела?", "finish", "cue:ready" }
            << QStringList { "transcribing", "cleaning", "idle" } << f << false;
        QTest::newRow("pieces that make the whole text")
            << Script { ev(DictateEvent::chunk("a ")), ev(DictateEvent::chunk("b")), ev(DictateEvent::done("a b", 2)) }
            << QStringList { "session", "piece:a ", "piece:b", "finish", "cue:ready" }
            << QStringList { "transcribing", "cleaning", "idle" } << "a b" << false;
        // "A b c" does not continue "a b", so nothing more is pasted. The done text is still what
        // history stores, and one divergence line is logged.
        QTest::newRow("final text diverges from the pieces")
            << Script { ev(DictateEvent::chunk("a ")), ev(DictateEvent::chunk("b")),
                   ev(DictateEvent::done("A b c", 3)) }
            << QStringList { "session", "piece:a ", "piece:b", "finish", "cue:ready" }
            << QStringList { "transcribing", "cleaning", "idle" } << "A b c" << true;
        // With no pieces there is no incremental session and no cleaning state. The whole done
        // text is pasted at once.
        QTest::newRow("done without pieces: one plain paste")
            << Script { ev(DictateEvent::done(f, 4)) } << QStringList { "paste:" + f, "cue:ready" }
            << QStringList { "transcribing", "idle" } << f << false;
        // An empty piece still goes to pasteIncremental, and the done text "x" is the remainder
        // after it.
        QTest::newRow("empty piece is pasted too")
            << Script { ev(DictateEvent::chunk("")), ev(DictateEvent::done("x", 1)) }
            << QStringList { "session", "piece:", "piece:x", "finish", "cue:ready" }
            << QStringList { "transcribing", "cleaning", "idle" } << "x" << false;
        // Without a done event the reply counts as empty. Pieces already pasted stay, the session
        // is finished, and nothing is stored.
        QTest::newRow("no done: empty reply, pieces stay")
            << Script { ev(DictateEvent::chunk("a")) } << QStringList { "session", "piece:a", "finish" }
            << QStringList { "transcribing", "cleaning", "error(Пустой ответ от сервера. Попробуйте ещё раз.)" }
            << QString() << false;
        // Nothing was pasted, so the clipboard saved at the start is released instead of finishing
        // a session.
        QTest::newRow("empty done") << Script { ev(DictateEvent::done("", 0)) } << QStringList { "clip:release" }
                                    << QStringList { "transcribing",
                                           "error(Пустой ответ от сервера. Попробуйте ещё раз.)" }
                                    << QString() << false;
        // The error event's code and message appear together in the error text. The later chunk
        // and done are never pasted.
        QTest::newRow("error event: the rest is not read")
            << Script { ev(DictateEvent::chunk("a")), ev(DictateEvent::error("asr_failed", "Сбой распознавания")),
                   ev(DictateEvent::chunk("b")), ev(DictateEvent::done("ab", 1)) }
            << QStringList { "session", "piece:a", "finish" }
            << QStringList { "transcribing", "cleaning", "error(Ошибка: asr_failed: Сбой распознавания)" } << QString()
            << false;
        // A failure before any piece releases the saved clipboard, while a failure after pieces
        // finishes the session instead.
        QTest::newRow("the stream fails")
            << Script { ev(DictateEvent::status("cleaning")), failWith("HTTP 500") } << QStringList { "clip:release" }
            << QStringList { "transcribing", "cleaning", "error(Ошибка: HTTP 500)" } << QString() << false;
        QTest::newRow("the stream fails after pieces")
            << Script { ev(DictateEvent::chunk("a")), failWith("Нет ответа от сервера") }
            << QStringList { "session", "piece:a", "finish" }
            << QStringList { "transcribing", "cleaning", "error(Ошибка: Нет ответа от сервера)" } << QString() << false;
        // Qt's English text never reaches the capsule: one Russian sentence per kind.
        const struct
        {
            const char *name;
            QNetworkReply::NetworkError error;
            const char *qtText;
            const char *shown;
        } transport[] = {
            { "connection closed", QNetworkReply::RemoteHostClosedError, "Connection closed",
                "Ошибка: Сервер прервал соединение" },
            { "timed out", QNetworkReply::TimeoutError, "The request timed out", "Ошибка: Сервер не ответил вовремя" },
            { "refused", QNetworkReply::ConnectionRefusedError, "Connection refused",
                "Ошибка: Сервер не принимает соединение" },
            { "host not found", QNetworkReply::HostNotFoundError, "Host api.example not found",
                "Ошибка: Сервер не найден — проверьте интернет" },
            { "no network", QNetworkReply::TemporaryNetworkFailureError, "Temporary network failure",
                "Ошибка: Нет подключения к сети" },
            { "tls", QNetworkReply::SslHandshakeFailedError, "SSL handshake failed",
                "Ошибка: Не удалось установить защищённое соединение" },
            { "cancelled", QNetworkReply::OperationCanceledError, "Operation canceled", "Ошибка: Запрос отменён" },
            { "proxy", QNetworkReply::ProxyConnectionRefusedError, "Proxy refused",
                "Ошибка: Прокси-сервер недоступен" },
            { "protocol", QNetworkReply::ProtocolFailure, "Protocol failure", "Ошибка: Сбой связи с сервером" },
            { "unknown", QNetworkReply::UnknownNetworkError, "Unknown error", "Ошибка: Сбой сети" },
        };
        for (const auto &t : transport) {
            // One row for each transport error, each failing after a cleaning status. Only the
            // Russian text for the error kind reaches the error state.
            QTest::addRow("transport: %s", t.name)
                << Script { ev(DictateEvent::status("cleaning")), failWith(t.error, t.qtText) }
                << QStringList { "clip:release" }
                << QStringList { "transcribing", "cleaning",
                       QStringLiteral("error(%1)").arg(QString::fromUtf8(t.shown)) }
                << QString() << false;
        }
    }

    void replies()
    {
        QFETCH(Script, script);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, states);
        QFETCH(QString, historyText);
        QFETCH(bool, divergedLogged);

        Harness h;
        h.script = script;
        PipelineCoordinator c(h.deps());
        h.watch(c);
        LogCapture logs;
        dictate(h, c);

        // The prefix is fixed. rec:start, clip:prepare and cue:start come from startRecording, and
        // rec:stop precedes the upload.
        const QStringList expectedCalls
            = QStringList { "rec:start", "clip:prepare", "cue:start", "rec:stop", "upload:talvona-1700000000.m4a" }
            + calls;
        QCOMPARE(h.log, expectedCalls);
        QCOMPARE(h.states, QStringList { "recording" } + states);
        // The recording is deleted on every path, whether the reply succeeded or failed.
        QVERIFY(h.fileGone());
        QCOMPARE(h.freshTokenCalls, 2); // at the start, and awaited before the upload
        QCOMPARE(
            logs.linesStartingWith(QStringLiteral("Talvona: dictate done diverged")).size(), divergedLogged ? 1 : 0);
        if (historyText.isEmpty()) {
            QCOMPARE(h.history.items().size(), 0);
            QVERIFY(!c.lastResult());
            // refreshMe runs only when a result was stored.
            QCOMPARE(h.refreshMeCalls, 0);
        } else {
            QCOMPARE(h.history.items().size(), 1);
            const HistoryItem item = h.history.items().first();
            QCOMPARE(item.rawText, historyText);
            QCOMPARE(item.cleanedText, historyText);
            QCOMPARE(item.durationSec, 1.0);
            QCOMPARE(item.appName, std::optional<QString>(QStringLiteral("Редактор")));
            QCOMPARE(item.appBundleId, std::optional<QString>(QStringLiteral("org.example.Editor")));
            // The stored date is the current UTC time, give or take a minute.
            QVERIFY(qAbs(item.date.secsTo(QDateTime::currentDateTimeUtc())) < 60);
            QCOMPARE(c.lastResult(), std::optional<HistoryItem>(item));
            QTRY_COMPARE(h.refreshMeCalls, 1);
        }
    }

    // Microphone access is checked again after an empty reply, and its loss takes priority over
    // the generic empty-reply message.
    void emptyReplyWithoutMicrophoneBlamesTheMicrophone()
    {
        Harness h;
        h.script = { ev(DictateEvent::done("", 0)) };
        PipelineCoordinator c(h.deps());
        h.watch(c);
        c.startRecording();
        h.mic = Mic::Denied; // lost while recording
        c.stopAndProcess();
        QTRY_VERIFY_WITH_TIMEOUT(c.state().kind == State::Kind::Error, 20000);
        QCOMPARE(c.state().message, QStringLiteral("Нет доступа к микрофону. Разрешите его в настройках системы."));
    }

    void eachPieceIsPastedAsItArrives()
    {
        // No script, so the reply stays open and the test feeds it one event at a time.
        Harness h;
        PipelineCoordinator c(h.deps());
        h.watch(c);
        c.startRecording();
        c.stopAndProcess();
        // Waits until dictate has created the queue, which means the upload has begun.
        QTRY_VERIFY_WITH_TIMEOUT(h.reply, 20000);
        QCOMPARE(c.state(), State::transcribing());
        h.reply->push(DictateEvent::chunk("a"));
        QTRY_COMPARE_WITH_TIMEOUT(h.log.last(), QStringLiteral("piece:a"), 20000);
        // The first piece moves the state from transcribing to cleaning.
        QCOMPARE(c.state(), State::cleaning());
        // Commands while the text streams change nothing.
        c.startRecording();
        c.stopAndProcess();
        h.reply->push(DictateEvent::chunk("b"));
        QTRY_COMPARE_WITH_TIMEOUT(h.log.last(), QStringLiteral("piece:b"), 20000);
        h.reply->push(DictateEvent::done("ab", 1));
        h.reply->finish();
        QTRY_COMPARE_WITH_TIMEOUT(c.state(), State::idle(), 20000);
        // The extra commands started no second recording and no second upload.
        QCOMPARE(h.log.count(QStringLiteral("rec:start")), 1);
        QCOMPARE(h.dictateCalls, 1);
    }

    // A second stop during the tail after the first stop must not start another upload or stop the
    // recorder twice.
    void secondStopInTheTailUploadsOnce()
    {
        Harness h;
        h.script = { ev(DictateEvent::done("x", 1)) };
        PipelineCoordinator c(h.deps());
        h.watch(c);
        c.startRecording();
        c.stopAndProcess();
        c.stopAndProcess();
        // Right after stopAndProcess the recorder is still running and the state is still
        // Recording.
        QVERIFY(h.recording); // the tail still records
        QCOMPARE(c.state().kind, State::Kind::Recording);
        QTRY_COMPARE_WITH_TIMEOUT(c.state(), State::idle(), 20000);
        // Gives a second upload time to appear if one had been started.
        QTest::qWait(300);
        QCOMPARE(h.dictateCalls, 1);
        QCOMPARE(h.log.count(QStringLiteral("rec:stop")), 1);
    }

    void endsOfARecording_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("makeFile");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("error"); // empty: uploaded

        // Each error row stops before the upload, with the message that belongs to its cause.
        QTest::newRow("exactly the minimum passes") << 0.4 << true << true << "";
        QTest::newRow("just under the minimum")
            << 0.399 << true << true << "Слишком коротко — удерживайте клавишу дольше";
        QTest::newRow("no file") << 1.0 << false << true << "Запись не удалась. Проверьте доступ к микрофону.";
        QTest::newRow("signed out") << 1.0 << true << false << "Войдите в аккаунт в настройках";
    }

    void endsOfARecording()
    {
        QFETCH(double, duration);
        QFETCH(bool, makeFile);
        QFETCH(bool, loggedIn);
        QFETCH(QString, error);

        Harness h;
        h.duration = duration;
        h.makeFile = makeFile;
        h.loggedIn = loggedIn;
        h.script = { ev(DictateEvent::done("x", 1)) };
        PipelineCoordinator c(h.deps());
        h.watch(c);
        dictate(h, c);
        // The clipboard save begun with the recording is dropped when nothing is pasted.
        QCOMPARE(h.log.count(QStringLiteral("clip:prepare")), 1);
        if (error.isEmpty()) {
            QCOMPARE(c.state(), State::idle());
            QCOMPARE(h.dictateCalls, 1);
            QCOMPARE(h.log.count(QStringLiteral("clip:release")), 0);
        } else {
            QCOMPARE(c.state(), State::error(error));
            QCOMPARE(h.dictateCalls, 0);
            // On these errors the state goes straight from recording to error, with no
            // transcribing step.
            QCOMPARE(h.states, (QStringList { "recording", "error(" + error + ")" }));
            QCOMPARE(h.log.last(), QStringLiteral("clip:release"));
        }
        // The file is gone on every ending; in the "no file" row it never existed.
        QVERIFY(!QFile::exists(h.file));
    }

    void startFailures_data()
    {
        // Stored as int and turned back into Mic when fetched.
        QTest::addColumn<int>("mic");
        QTest::addColumn<bool>("grant");
        QTest::addColumn<bool>("recorderFails");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("error");

        const QString noAccess = QStringLiteral("Нет доступа к микрофону. Разрешите его в настройках системы.");
        QTest::newRow("microphone denied") << int(Mic::Denied) << false << false << QStringList {} << noAccess;
        // After a NotDetermined permission is granted, recording does not start. The recorder is
        // prewarmed and the user is asked to press again.
        QTest::newRow("asked and granted: press again")
            << int(Mic::NotDetermined) << true << false << QStringList { "mic:ask", "rec:prewarm" }
            << "Доступ к микрофону выдан — нажмите ещё раз";
        QTest::newRow("asked and refused")
            << int(Mic::NotDetermined) << false << false << QStringList { "mic:ask" } << noAccess;
        // The recorder's exception text becomes part of the message shown.
        QTest::newRow("recorder fails") << int(Mic::Authorized) << false << true << QStringList {}
                                        << "Не удалось начать запись: no such source";
    }

    void startFailures()
    {
        QFETCH(int, mic);
        QFETCH(bool, grant);
        QFETCH(bool, recorderFails);
        QFETCH(QStringList, calls);
        QFETCH(QString, error);

        Harness h;
        h.mic = Mic(mic);
        h.grantOnRequest = grant;
        if (recorderFails)
            h.startError = QStringLiteral("no such source");
        PipelineCoordinator c(h.deps());
        c.startRecording();
        QTRY_COMPARE_WITH_TIMEOUT(c.state(), State::error(error), 20000);
        QCOMPARE(h.log, calls);
        // While the error shows, presses do nothing.
        h.mic = Mic::Authorized;
        h.startError.reset();
        c.startRecording();
        QCOMPARE(c.state(), State::error(error));
        // The log is unchanged, so the second press neither asked for access nor started the
        // recorder.
        QCOMPARE(h.log, calls);
    }

    void errorReturnsToIdleByItself()
    {
        Harness h;
        h.mic = Mic::Denied;
        // An error state is reset to Idle after 400 ms.
        PipelineCoordinator c(h.deps(400));
        c.startRecording();
        // A denied microphone gives the error state synchronously, inside startRecording.
        QCOMPARE(c.state().kind, State::Kind::Error);
        h.mic = Mic::Authorized;
        QTRY_COMPARE_WITH_TIMEOUT(c.state(), State::idle(), 20000);
        // Once back in Idle, presses work again.
        c.startRecording();
        QCOMPARE(c.state().kind, State::Kind::Recording);
    }

    // With the real paster: the user's clipboard is read while the user
    // speaks, so the first text pastes without waiting for its owner (a large
    // picture takes its owner up to a second to hand over).
    void clipboardIsSavedWhileRecording_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<bool>("userCopiesMeanwhile");
        QTest::addColumn<QString>("clipboardCalls"); // after the owner answered
        QTest::addColumn<QString>("after");

        // The paste keystroke that the fake key synthesizer logs.
        const QString key = QStringLiteral("key:ctrl+v");
        // After the snapshot the paster checks the clipboard, sets the text, sends the paste key
        // and restores the saved "A". Single pastes and pieces give the same calls.
        QTest::newRow("pieces") << Script { ev(DictateEvent::chunk("a")), ev(DictateEvent::done("a", 1)) } << false
                                << "clip:check;clip:set=a;" + key + ";clip:restore=A"
                                << "A";
        QTest::newRow("one paste") << Script { ev(DictateEvent::done("a", 1)) } << false
                                   << "clip:check;clip:set=a;" + key + ";clip:restore=A"
                                   << "A";
        // A copy made during recording causes one more snapshot, and "Z" is what gets restored.
        QTest::newRow("copied while speaking")
            << Script { ev(DictateEvent::chunk("a")), ev(DictateEvent::done("a", 1)) } << true
            << "clip:check;clip:snapshot;clip:set=a;" + key + ";clip:restore=Z"
            << "Z";
        // With nothing to paste the clipboard is not touched again and still holds "A".
        QTest::newRow("nothing to paste") << Script { ev(DictateEvent::done("", 0)) } << false << QString() << "A";
    }

    void clipboardIsSavedWhileRecording()
    {
        QFETCH(Script, script);
        QFETCH(bool, userCopiesMeanwhile);
        QFETCH(QString, clipboardCalls);
        QFETCH(QString, after);

        QStringList clipLog;
        // Ownership passes to Clipboard::install through the unique_ptr; the raw pointer is kept
        // to drive the fake.
        auto *clipboard = new FakeSlowClipboard(&clipLog);
        Clipboard::install(std::unique_ptr<Clipboard>(clipboard));
        KeySynthesizer::install(std::make_unique<FakeKeySynthesizer>(&clipLog));
        // The user's clipboard holds text "A" before dictation starts.
        clipboard->userCopiesText(QStringLiteral("A"));

        Harness h;
        h.script = script;
        PipelineCoordinator::Dependencies deps = h.deps();
        // Clears the injector fakes so pasting goes through TextInjector and the installed fakes.
        deps.injector = {};
        PipelineCoordinator c(std::move(deps));
        c.startRecording();
        QCOMPARE(c.state().kind, State::Kind::Recording);
        // Asked for before any text can arrive.
        QCOMPARE(clipboard->waiting(), 1);
        clipboard->answer();
        QCOMPARE(clipLog, QStringList { QStringLiteral("clip:snapshot") });
        // Cleared so that clipLog keeps only the calls made after the first snapshot, which is
        // what the clipboardCalls column describes.
        clipLog.clear();
        if (userCopiesMeanwhile)
            clipboard->userCopiesText(QStringLiteral("Z"));
        c.stopAndProcess();
        // A copy made meanwhile is read again; its owner answers at once.
        QDeadlineTimer deadline(20000);
        // Answers any pending clipboard request every 10 ms until both the coordinator and
        // TextInjector are idle, or 20 seconds pass.
        while (!(settled(c) && TextInjector::isIdle()) && !deadline.hasExpired()) {
            clipboard->answer();
            QTest::qWait(10);
        }
        QVERIFY(settled(c) && TextInjector::isIdle());
        QCOMPARE(clipLog.join(QLatin1Char(';')), clipboardCalls);
        QCOMPARE(FakeClipboard::describe(clipboard->contents()), after);
    }

    void elapsedTicksWhileRecordingAndFreezesAtStop()
    {
        Harness h;
        h.script = { ev(DictateEvent::done("x", 1)) };
        PipelineCoordinator c(h.deps());
        QList<double> ticks;
        // Collects the elapsed value of each Recording state as it is emitted.
        connect(&c, &PipelineCoordinator::stateChanged, this, [&](const State &s) {
            if (s.kind == State::Kind::Recording)
                ticks << s.elapsed;
        });
        c.startRecording();
        // Elapsed starts at 0 as soon as recording begins.
        QCOMPARE(c.state(), State::recording(0));
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 4, 20000);
        // Each tick reports a strictly larger elapsed time.
        for (int i = 1; i < ticks.size(); ++i)
            QVERIFY(ticks[i] > ticks[i - 1]);
        QVERIFY(ticks.last() >= 0.29);
        c.stopAndProcess();
        // The number of ticks when the stop command came. No tick may be added after it while the
        // tail records and the reply is processed.
        const qsizetype atStop = ticks.size();
        QTRY_COMPARE_WITH_TIMEOUT(c.state(), State::idle(), 20000);
        QCOMPARE(ticks.size(), atStop); // frozen through the tail
    }
};

TALVONA_TEST_MAIN(PipelineCoordinatorTest)
#include "PipelineCoordinatorTest.moc"
