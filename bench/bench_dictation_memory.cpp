// Resident memory of the real program over many held-key dictations in a row:
// the talvona binary, signed in against the stand-in backend (in this
// process), in the tray of the test session; each dictation holds Right
// Control over speech played into the virtual microphone, and the streamed
// text is pasted into the paste target window.
//   scripts/with-test-env.sh build/bench/bench_dictation_memory [dictations]
// (default 100). BENCH_PROGRAM names another build of the program; BENCH_WRAPPER
// runs it under a tool, e.g.
//   BENCH_WRAPPER="heaptrack -o /tmp/talvona" (the wrapper's child is measured).
// Prints VmRSS and RssAnon after the 1st, 10th and last dictation and after
// 30 s of idle (IDLE_SECONDS), and the growth from the 1st to the last.
// BENCH_ATTACH is a command run once after the 1st dictation, with %pid
// replaced by the program's process id, e.g.
//   BENCH_ATTACH="heaptrack -o /tmp/talvona -p %pid"
// so that what stays allocated at the end is what the later dictations left.
// SIGTERM ends the program at the close, so a wrapper writes what it holds.
#include "FakeBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

const QString kDictated = QStringLiteral("Привет, мир. Это проверка диктовки.");
const char *const kTokens = R"({"accessToken":"bench-access","refreshToken":"bench-refresh"})";

void say(const char *format, auto... args)
{
    std::printf(format, args...);
    std::fflush(stdout);
}

QByteArray sseBlock(const char *name, const QString &json)
{
    return QByteArray("event: ") + name + "\ndata: " + json.toUtf8() + "\n\n";
}

// Runs the event loop (the stand-in backend and the processes need it).
void pause(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(qMax<qint64>(1, deadline.remainingTime())));
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        pause(20);
    }
    return true;
}

bool run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void clearTokens()
{
    run(QStringLiteral("secret-tool"), { "clear", "xdg:schema", "ru.talvona.tokens", "account", "backend-tokens" });
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The paste target: one focused text field in a separate X client.
class Target
{
public:
    bool start(const QString &program)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, { QStringLiteral("--class"), QStringLiteral("Notes") });
        return m_process.waitForStarted(10000) && readLine(20000) == "READY";
    }
    ~Target()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString text()
    {
        const QByteArray line = request("text");
        return line.startsWith("TEXT ") ? QString::fromUtf8(QByteArray::fromBase64(line.mid(5))) : QString();
    }
    void clear() { request("clear"); }

private:
    QByteArray request(const QByteArray &command)
    {
        m_process.write(command + '\n');
        return readLine(20000);
    }
    QByteArray readLine(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_buffer.contains('\n')) {
            m_buffer += m_process.readAllStandardOutput();
            if (m_buffer.contains('\n'))
                break;
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(50);
        }
        const int end = int(m_buffer.indexOf('\n'));
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        return line;
    }

    QProcess m_process;
    QByteArray m_buffer;
};

// The program's process: the started one, or under a wrapper its descendant
// that runs the program's executable.
std::optional<qint64> programPid(qint64 started, const QString &binary)
{
    const QString wanted = QFileInfo(binary).canonicalFilePath();
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(started)).canonicalFilePath() == wanted)
        return started;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != wanted)
            continue;
        // Only a descendant of the process we started.
        for (qint64 p = pid; p > 1;) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
            if (!stat.open(QIODevice::ReadOnly))
                break;
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            p = fields.value(1).toLongLong();
            if (p == started)
                return pid;
        }
    }
    return std::nullopt;
}

// What /proc says is resident, in kB: all of it, and its parts (heap and
// other anonymous memory; mapped files such as libraries and fonts; shared
// memory such as X image buffers).
struct Resident
{
    qint64 rss = 0, anon = 0, file = 0, shmem = 0;
    QByteArray text() const
    {
        return QByteArray("rss_mb=") + QByteArray::number(rss / 1024.0, 'f', 1) + " anon_mb="
            + QByteArray::number(anon / 1024.0, 'f', 1) + " file_mb=" + QByteArray::number(file / 1024.0, 'f', 1)
            + " shmem_mb=" + QByteArray::number(shmem / 1024.0, 'f', 1);
    }
};

Resident resident(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    Resident r;
    if (!f.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const qint64 kb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
        if (line.startsWith("VmRSS:"))
            r.rss = kb;
        else if (line.startsWith("RssAnon:"))
            r.anon = kb;
        else if (line.startsWith("RssFile:"))
            r.file = kb;
        else if (line.startsWith("RssShmem:"))
            r.shmem = kb;
    }
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int dictations = argc > 1 ? QByteArray(argv[1]).toInt() : 100;
    const int idleSeconds
        = qEnvironmentVariableIsSet("IDLE_SECONDS") ? qEnvironmentVariableIntValue("IDLE_SECONDS") : 30;
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "run inside scripts/with-test-env.sh\n");
        return 2;
    }
    // Beside this executable in the build tree.
    const QString build = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    const QString binary = qEnvironmentVariableIsSet("BENCH_PROGRAM") ? qEnvironmentVariable("BENCH_PROGRAM")
                                                                      : build + QStringLiteral("/src/talvona");
    const QString targetProgram = build + QStringLiteral("/tests/fakes/paste_target_window");
    for (const QString &f : { binary, targetProgram })
        if (!QFileInfo(f).isExecutable()) {
            std::fprintf(stderr, "missing %s (build first)\n", qPrintable(f));
            return 2;
        }

    QTemporaryDir home;
    auto at = [&](const char *rel) { return home.filePath(QString::fromLatin1(rel)); };
    for (const char *dir : { "config/Talvona", "data", "cache", "runtime", "tmp" })
        QDir().mkpath(at(dir));
    QFile::setPermissions(at("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Signed in and onboarded.
    writeFile(at("config/Talvona/Talvona.conf"), "[General]\nhasOnboarded=true\ntalvona.migratedToSaaS=true\n");
    clearTokens();
    if (!run(QStringLiteral("secret-tool"),
            { "store", "--label=Talvona", "xdg:schema", "ru.talvona.tokens", "account", "backend-tokens" }, kTokens)) {
        std::fprintf(stderr, "secret-tool store failed\n");
        return 1;
    }
    if (!run(QStringLiteral("espeak-ng"), { "-v", "ru", "-w", at("speech.wav"), kDictated })) {
        std::fprintf(stderr, "espeak-ng failed\n");
        return 1;
    }

    fake::FakeBackend backend;
    backend.on("GET", "/v1/auth/me",
        fake::Reply::json(200,
            R"({"user":{"id":"u1","email":"user@example.com","isAdmin":false,)"
            R"("createdAt":"2026-01-01T00:00:00Z"},)"
            R"("preferences":{"transcribeLanguage":"ru","cleanupEnabled":true,"devModeEnabled":false}})"));
    backend.on("POST", "/v1/auth/refresh", fake::Reply::json(200, kTokens));
    fake::Reply stream;
    stream.contentType = "text/event-stream";
    stream.pieces = { { 0, sseBlock("status", R"({"stage":"cleaning"})") },
        { 40, sseBlock("chunk", R"({"delta":"Привет, "})") }, { 40, sseBlock("chunk", R"({"delta":"мир."})") },
        { 40, sseBlock("done", QStringLiteral(R"({"text":"%1","wordCount":5})").arg(kDictated)) } };
    backend.on("POST", "/v1/dictate", stream);

    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
        { "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType", "true" });
    trayer.waitForStarted(10000);
    pause(1000);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), at("config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), at("data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), at("cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), at("runtime"));
    env.insert(QStringLiteral("TMPDIR"), at("tmp"));
    env.insert(QStringLiteral("TalvonBackendURL"), backend.baseUrl());
    env.insert(QStringLiteral("TalvonLandingURL"), backend.baseUrl());
    // The hotkey is pressed through XTest, which the program otherwise ignores.
    env.insert(QStringLiteral("TALVONA_ACCEPT_XTEST_KEYS"), QStringLiteral("1"));
    env.insert(QStringLiteral("TALVONA_NO_MODAL_ALERTS"), QStringLiteral("1"));

    QProcess program;
    QByteArray log;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&program, &QProcess::readyRead, [&] { log += program.readAll(); });
    QStringList command = QProcess::splitCommand(qEnvironmentVariable("BENCH_WRAPPER"));
    // A tool such as heaptrack slows the program several times over.
    const int slow = command.isEmpty() ? 1 : 5;
    command << binary;
    program.start(command.takeFirst(), command);
    if (!program.waitForStarted(20000)
        || !waitUntil([&] { return log.contains("[Talvona] AppDelegate: launched"); }, 120000 * slow)) {
        std::fprintf(stderr, "the program did not start:\n%s\n", log.constData());
        return 1;
    }
    const auto pid = programPid(program.processId(), binary);
    if (!pid) {
        std::fprintf(stderr, "the program's process was not found\n");
        return 1;
    }
    // Start-up work settles (longer under a slow wrapper: SETTLE_SECONDS).
    pause(1000 * (qEnvironmentVariableIsSet("SETTLE_SECONDS") ? qEnvironmentVariableIntValue("SETTLE_SECONDS") : 3));

    Target target;
    if (!target.start(targetProgram)) {
        std::fprintf(stderr, "the paste target did not start\n");
        return 1;
    }
    say("idle_before %s\n", resident(*pid).text().constData());

    Resident first;
    QProcess attacher;
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= dictations; ++i) {
        run(QStringLiteral("xdotool"), { "keydown", "Control_R" });
        pause(300 * slow);
        const bool played = run(QStringLiteral("paplay"), { "-d", "micsink", at("speech.wav") });
        run(QStringLiteral("xdotool"), { "keyup", "Control_R" });
        if (!played || !backend.waitForCount("POST", "/v1/dictate", i, 60000 * slow)
            || !waitUntil([&] { return target.text() == kDictated; }, 60000 * slow)) {
            std::fprintf(
                stderr, "dictation %d did not arrive; the program said:\n%s\n", i, log.right(4000).constData());
            return 1;
        }
        target.clear();
        // The clipboard comes back and the capsule goes.
        pause(1500 * slow);
        if (i == 1 || i == 10 || i == dictations) {
            const Resident kb = resident(*pid);
            if (i == 1)
                first = kb;
            if (i == 1 && qEnvironmentVariableIsSet("BENCH_ATTACH")) {
                QStringList attach = QProcess::splitCommand(qEnvironmentVariable("BENCH_ATTACH"));
                attach.replaceInStrings(QStringLiteral("%pid"), QString::number(*pid));
                attacher.setProcessChannelMode(QProcess::ForwardedChannels);
                attacher.start(attach.takeFirst(), attach);
                pause(20000); // the tool loads itself into the program
            }
            say("after_dictation=%d %s elapsed_s=%.0f\n", i, kb.text().constData(), clock.elapsed() / 1000.0);
        }
    }
    pause(idleSeconds * 1000);
    const Resident last = resident(*pid);
    say("after_idle_s=%d %s\n", idleSeconds, last.text().constData());
    say("growth_from_first_mb rss=%.1f anon=%.1f file=%.1f shmem=%.1f (target: rss <= 3.0)\n",
        (last.rss - first.rss) / 1024.0, (last.anon - first.anon) / 1024.0, (last.file - first.file) / 1024.0,
        (last.shmem - first.shmem) / 1024.0);

    // A clean exit, so a wrapper sees what is still held.
    ::kill(pid_t(*pid), SIGTERM);
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    attacher.waitForFinished(120000);
    trayer.terminate();
    trayer.waitForFinished(5000);
    clearTokens();
    return 0;
}
