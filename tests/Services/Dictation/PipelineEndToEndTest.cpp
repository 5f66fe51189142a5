// A whole dictation through the real recorder (the test environment's virtual
// microphone), the real upload client (against the fake backend) and the real
// paste into a text field of another X11 client.
#include "Core/Audio/AudioRecorder.h"
#include "Core/Paste/TextInjector.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "FakeBackend.h"
#include "M4aProbe.h"
#include "Services/Dictation/BackendDictateClient.h"
#include "Services/Dictation/PipelineCoordinator.h"
#include "Storage/History/HistoryStore.h"
#include "Storage/Settings/AppPaths.h"
#include "TargetWindow.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using State = PipelineCoordinator::State;
using Replies = QList<fake::Reply>;
// Registering the reply list as a metatype lets failures_data put a whole ordered sequence of
// backend answers into one column.
Q_DECLARE_METATYPE(Replies)

namespace {

// Upper bound for every asynchronous wait here, because one dictation passes through recording,
// upload, streaming and paste in a real desktop session.
constexpr int kWaitMs = 30000;

// Succeeds only when the program ends within 30 seconds, exits normally and returns code 0. A
// timeout, a crash or a nonzero code all give false.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Moves the given pieces into a reply marked text/event-stream. The pieces keep the order the
// caller gives them in.
fake::Reply eventStream(std::vector<fake::Reply::Piece> pieces)
{
    fake::Reply r;
    r.contentType = "text/event-stream";
    r.pieces = std::move(pieces);
    return r;
}

// Formats one complete SSE block: an event line, one data line with the JSON as UTF-8, and the
// blank line that closes the block. For example, block("chunk", "{}") gives "event: chunk\ndata:
// {}\n\n".
QByteArray block(const char *name, const QString &json)
{
    return QByteArray("event: ") + name + "\ndata: " + json.toUtf8() + "\n\n";
}

// Recording files still present in the app's private temp directory. Every test expects none after
// a dictation, whether it succeeded or failed.
QStringList leftoverRecordings()
{
    return QDir(AppPaths::privateTempDir()).entryList({ QStringLiteral("talvona-*.m4a") }, QDir::Files);
}

} // namespace

class PipelineEndToEndTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    // Holds the synthesized speech and the copy of the uploaded file, and is removed together with
    // the test object.
    QTemporaryDir m_media;
    QString m_speech;
    // A window of another X11 client with class "Notes". It receives the pasted text and owns the
    // clipboard whose restoration is checked.
    std::unique_ptr<TargetWindow> m_target;

    // Records for about `ms` (speech plays meanwhile when `speech` is set),
    // then stops and waits until the dictation has ended.
    void dictate(PipelineCoordinator &c, int ms, bool speech = false)
    {
        // The state must be Recording immediately, so a recorder that fails to start is caught
        // here and not after the stop.
        c.startRecording();
        QCOMPARE(c.state().kind, State::Kind::Recording);
        // With speech, the recording lasts exactly as long as paplay plays the WAV into the
        // "micsink" sink, and `ms` is ignored.
        if (speech)
            QVERIFY(run(QStringLiteral("paplay"), { QStringLiteral("-d"), QStringLiteral("micsink"), m_speech }));
        else
            QTest::qWait(ms);
        // Both Idle and Error end the wait, because the failure rows expect Error while the
        // success cases expect Idle.
        c.stopAndProcess();
        QTRY_VERIFY_WITH_TIMEOUT(c.state().kind == State::Kind::Idle || c.state().kind == State::Kind::Error, kWaitMs);
    }

private Q_SLOTS:
    // Skips unless running on X11 through xcb with a sound server. Otherwise it points the app at
    // the fake backend, registers refresh and profile replies that every test can hit, synthesizes
    // the speech and starts the target window.
    void initTestCase()
    {
        if (!testsupport::haveDisplay() || QGuiApplication::platformName() != QLatin1String("xcb")
            || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test session of scripts/with-test-env.sh (X11 display and sound server)");
        qputenv("TalvonBackendURL", m_fake.baseUrl().toUtf8());
        // Refresh always succeeds with new tokens, which is what lets the "401 then success" row
        // retry the upload once.
        m_fake.on("POST", "/v1/auth/refresh",
            fake::Reply::json(200, R"({"accessToken":"access2","refreshToken":"refresh2"})"));
        m_fake.on("GET", "/v1/auth/me",
            fake::Reply::json(200,
                R"({"user":{"id":"u1","email":"user@example.com","isAdmin":false,)"
                R"("createdAt":"2026-01-01T00:00:00Z"},)"
                R"("preferences":{"transcribeLanguage":"ru","cleanupEnabled":true,)"
                R"("devModeEnabled":false}})"));
        m_speech = m_media.filePath(QStringLiteral("speech.wav"));
        // espeak-ng writes the same Russian sentence that the fake backend later returns as the
        // final text.
        QVERIFY(run(QStringLiteral("espeak-ng"),
            { QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), m_speech,
                QStringLiteral("Привет, мир. Это проверка диктовки.") }));
        m_target = std::make_unique<TargetWindow>();
        QVERIFY(m_target->start({ QStringLiteral("--class"), QStringLiteral("Notes") }));
    }

    void cleanupTestCase()
    {
        // The target window goes away before the application does, and cached connections to the
        // fake backend are dropped so none outlive it.
        m_target.reset();
        BackendDictateClient::shared().network()->clearConnectionCache();
    }

    void init()
    {
        // Each test starts signed in again, because a refresh in an earlier row replaces the
        // tokens. It also starts with no recorded requests and an empty target field, so counts
        // and text comparisons see only this test.
        AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
        m_fake.clearRequests();
        m_target->clear();
    }

    void speechBecomesTextInTheFocusedWindow()
    {
        const QString finalText = QStringLiteral("Привет, мир. Это проверка диктовки.");
        // One upload is answered with a cleaning status, two text chunks and a done block carrying
        // the full text.
        m_fake.once("POST", "/v1/dictate",
            eventStream({ { 0, block("status", R"({"stage":"cleaning"})") },
                { 30, block("chunk", R"({"delta":"Привет, "})") }, { 30, block("chunk", R"({"delta":"мир."})") },
                { 30, block("done", QStringLiteral(R"({"text":"%1","wordCount":5})").arg(finalText)) } }));
        // The explicit length of 18 is the 8-byte PNG signature plus "not-really".
        const QByteArray png("\x89PNG\r\n\x1a\nnot-really", 18);
        // Two formats are placed on the clipboard so the check below can prove the paste restores
        // all of them, not only the text.
        m_target->setClipboard({ { QStringLiteral("text/plain"), "мой буфер" }, { QStringLiteral("image/png"), png } });

        PipelineCoordinator c;
        c.recorder().prewarm();
        dictate(c, 0, true);
        QCOMPARE(c.state(), State::idle());
        // The paste happens after the coordinator is already Idle, so the text is polled.
        QTRY_COMPARE_WITH_TIMEOUT(m_target->text(), finalText, kWaitMs);

        // What reached the backend: one AAC file of the recording's length.
        const auto uploads = m_fake.requests("POST", "/v1/dictate");
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads[0].parts.size(), 1);
        const auto &part = uploads[0].parts[0];
        QCOMPARE(part.name, QStringLiteral("file"));
        QVERIFY2(QRegularExpression(QStringLiteral("^talvona-\\d+\\.m4a$")).match(part.fileName).hasMatch(),
            qPrintable(part.fileName));
        QCOMPARE(part.contentType, QStringLiteral("audio/m4a"));
        // The part is written to disk because M4aProbe reads from a path.
        const QString copy = m_media.filePath(QStringLiteral("uploaded.m4a"));
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(part.content);
        out.close();
        const M4aProbe probe = M4aProbe::read(copy);
        QVERIFY2(probe.ok, qPrintable(probe.error));
        QCOMPARE(probe.codec, QStringLiteral("aac"));
        QCOMPARE(probe.sampleRate, 16000);
        QCOMPARE(probe.channels, 1);
        // A duration within 0.3 s of the recorded length shows the upload is the whole recording
        // and not a cut-off part.
        QVERIFY2(qAbs(probe.durationSec - c.recorder().lastDuration()) < 0.3,
            qPrintable(QStringLiteral("%1 vs %2").arg(probe.durationSec).arg(c.recorder().lastDuration())));
        QVERIFY2(probe.rms > 0.01, "the upload holds silence, not the speech");

        // The user's clipboard is back, every format of it.
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), kWaitMs);
        const auto clip = m_target->clipboard({ QStringLiteral("text/plain"), QStringLiteral("image/png") });
        QCOMPARE(QString::fromUtf8(clip.value(0)), QStringLiteral("мой буфер"));
        QCOMPARE(clip.value(1), png);

        // The history holds it, on disk too.
        QVERIFY(c.lastResult());
        QCOMPARE(c.lastResult()->cleanedText, finalText);
        // The app id is the class given to the target window in initTestCase.
        QCOMPARE(c.lastResult()->appBundleId, std::optional<QString>(QStringLiteral("Notes")));
        // A second store opened on the same file proves the entry reached disk. The newest entry
        // is expected first.
        HistoryStore reread(HistoryStore::shared().filePath());
        QVERIFY(!reread.items().isEmpty());
        QCOMPARE(reread.items().first(), *c.lastResult());

        // The recording file is deleted once it has been uploaded.
        QVERIFY(!QFile::exists(c.recorder().lastFileURL()));
        QCOMPARE(leftoverRecordings(), QStringList());
    }

    // Each row gives the replies queued for successive uploads, the recording length in ms,
    // whether microphone access is denied, the expected error prefix and the expected upload
    // count.
    void failures_data()
    {
        QTest::addColumn<Replies>("replies");
        QTest::addColumn<int>("recordMs");
        QTest::addColumn<bool>("micDenied");
        QTest::addColumn<QString>("message"); // a prefix of the error shown; empty: success
        QTest::addColumn<int>("uploads");

        const auto error = eventStream({ { 0, block("error", R"({"code":"asr_failed","message":"Сбой"})") } });
        const auto done = eventStream({ { 0, block("done", R"({"text":"Готово.","wordCount":1})") } });
        fake::Reply dropped;
        dropped.contentType = "text/event-stream";
        // After one status block, 200 colons form a single comment line as padding, and then the
        // connection is cut.
        dropped.body = block("status", R"({"stage":"cleaning"})") + QByteArray(200, ':');
        dropped.drop = true;

        // With access denied, startRecording alone must end in Error, and nothing is uploaded.
        QTest::newRow("no microphone") << Replies {} << 600 << true
                                       << "Нет доступа к микрофону. Разрешите его в настройках системы." << 0;
        // A 0 ms recording is refused before any upload.
        QTest::newRow("too short") << Replies {} << 0 << false << "Слишком коротко — удерживайте клавишу дольше" << 0;
        QTest::newRow("backend error event") << Replies { error } << 600 << false << "Ошибка: asr_failed: Сбой" << 1;
        QTest::newRow("HTTP error") << Replies { fake::Reply::json(503, R"({"message":"Сервер перегружен"})") } << 600
                                    << false << "Ошибка: Сервер перегружен" << 1;
        QTest::newRow("dropped stream") << Replies { dropped } << 600 << false << "Ошибка: Сервер прервал соединение"
                                        << 1;
        // The first upload gets 401. After the refresh the second upload succeeds, so there are
        // exactly two uploads.
        QTest::newRow("401 then success") << Replies { fake::Reply::empty(401), done } << 600 << false << "" << 2;
        // A second 401 is not retried again: two uploads, then an error.
        QTest::newRow("401 twice") << Replies { fake::Reply::empty(401), fake::Reply::empty(401) } << 600 << false
                                   << "Ошибка: HTTP 401" << 2;
    }

    void failures()
    {
        QFETCH(Replies, replies);
        QFETCH(int, recordMs);
        QFETCH(bool, micDenied);
        QFETCH(QString, message);
        QFETCH(int, uploads);

        // Queued in row order, each reply answers one upload.
        for (const auto &r : replies)
            m_fake.once("POST", "/v1/dictate", r);
        PipelineCoordinator::Dependencies deps;
        if (micDenied)
            deps.micAuthorization = [] { return PipelineCoordinator::MicAuthorization::Denied; };
        PipelineCoordinator c(std::move(deps));
        if (micDenied) {
            // There is no stop: the coordinator is expected to be in Error straight from
            // startRecording.
            c.startRecording();
        } else {
            dictate(c, recordMs);
        }
        if (message.isEmpty()) {
            QCOMPARE(c.state(), State::idle());
            QTRY_COMPARE_WITH_TIMEOUT(m_target->text(), QStringLiteral("Готово."), kWaitMs);
        } else {
            QCOMPARE(c.state().kind, State::Kind::Error);
            QVERIFY2(c.state().message.startsWith(message), qPrintable(c.state().message));
        }
        QCOMPARE(m_fake.count("POST", "/v1/dictate"), uploads);
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), kWaitMs);
        // Failed dictations must also leave no recording behind.
        QCOMPARE(leftoverRecordings(), QStringList());
    }
};

TALVONA_TEST_MAIN(PipelineEndToEndTest)
#include "PipelineEndToEndTest.moc"
