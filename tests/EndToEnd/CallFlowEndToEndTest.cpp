// A call recorded by the real talvona program in the test session's desktop
// (Xvfb + openbox, trayer, pulseaudio, gnome-keyring), against the stand-in
// backend: another program named like Zoom opens a recording stream on the
// microphone, the call banner offers to record, the consent, profile picker
// and countdown sheets are gone through with the mouse, speech plays into
// the virtual microphone and a tone into the speakers, the recording is
// stopped and confirmed, its stereo .m4a goes up in chunks, the status is
// polled to DONE and the meeting's record on disk holds the results. The
// steps run in order and build on each other.
//
// The sheets are found as the program's newest windows and their buttons by
// their pixels: the lowest band of the sheet holds the buttons, the band
// above it (on the consent sheet) the tick box.

#include "FakeBackend.h"
#include "FakeMeetingBackend.h"
#include "M4aProbe.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <X11/Xlib.h>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

#ifndef TALVONA_BINARY
#error "TALVONA_BINARY must name the program"
#endif

namespace {

// Generous: a loaded two-core machine starts a Qt program and a sound
// stream slowly.
constexpr int kLongMs = 90000;
const QString kAccess = QStringLiteral("call-e2e-access-5b1d");
const QString kRefresh = QStringLiteral("call-e2e-refresh-c09e");
constexpr int kRecordSeconds = 6;

QString outputPath(const QString &name) { return QStringLiteral(E2E_OUTPUT_DIR "/") + name; }

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString runTool(const QString &program, const QStringList &args, bool *ok = nullptr, const QByteArray &input = {})
{
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    const bool finished = p.waitForFinished(30000);
    if (ok)
        *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput());
}

const QStringList kTokenAttributes { QStringLiteral("xdg:schema"), QStringLiteral("ru.talvona.tokens"),
    QStringLiteral("account"), QStringLiteral("backend-tokens") };

void clearStoredTokens()
{
    runTool(QStringLiteral("secret-tool"), QStringList { QStringLiteral("clear") } + kTokenAttributes);
}

QImage grab(const QRect &r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

void click(QPoint pos)
{
    runTool(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(pos.x()), QString::number(pos.y()), QStringLiteral("click"),
            QStringLiteral("1") });
}

struct XWin
{
    unsigned long id = 0;
    QRect rect; // root coordinates
    bool operator==(const XWin &o) const { return id == o.id; }
};

QList<XWin> windowsOf(Display *dpy, qint64 pid)
{
    QList<XWin> out;
    const QString ids = runTool(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid) });
    for (const QString &line : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const unsigned long id = line.trimmed().toULong();
        XWindowAttributes a {};
        if (!XGetWindowAttributes(dpy, id, &a) || a.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(dpy, id, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
        out << XWin { id, QRect(x, y, a.width, a.height) };
    }
    return out;
}

bool differs(QRgb a, QRgb b, int by = 36)
{
    return std::abs(qRed(a) - qRed(b)) > by || std::abs(qGreen(a) - qGreen(b)) > by
        || std::abs(qBlue(a) - qBlue(b)) > by;
}

struct Band
{
    int top = 0, bottom = 0;
    int center() const { return (top + bottom) / 2; }
};

// Rows of a sheet with something drawn on its background, from the bottom
// up; the background is read from the sheet's bottom padding.
QList<Band> bandsFromBottom(const QImage &shot)
{
    QList<Band> out;
    if (shot.width() < 40 || shot.height() < 40)
        return out;
    const QRgb bg = shot.pixel(shot.width() / 2, shot.height() - 6);
    const int left = 6, right = shot.width() - 6;
    int gap = 0;
    for (int y = shot.height() - 6; y >= 6; --y) {
        bool drawn = false;
        for (int x = left; x < right && !drawn; ++x)
            drawn = differs(shot.pixel(x, y), bg);
        if (drawn) {
            if (out.isEmpty() || gap > 3)
                out.append(Band { y, y });
            out.last().top = y;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return out;
}

// The separate things drawn in a band (buttons, words far apart), left to
// right, as column ranges; gaps narrower than `merge` join them.
QList<QPair<int, int>> runsIn(const QImage &shot, const Band &band, int merge = 4)
{
    QList<QPair<int, int>> out;
    const QRgb bg = shot.pixel(shot.width() / 2, shot.height() - 6);
    int gap = merge + 1;
    for (int x = 6; x < shot.width() - 6; ++x) {
        bool drawn = false;
        for (int y = band.top; y <= band.bottom && !drawn; ++y)
            drawn = differs(shot.pixel(x, y), bg);
        if (drawn) {
            if (gap > merge)
                out.append({ x, x });
            out.last().second = x;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return out;
}

// A strongly coloured pixel: the accent of a primary button.
bool strong(const QImage &shot, int x, int y)
{
    const QColor c = shot.pixelColor(x, y);
    return c.hsvSaturation() > 90 && c.value() > 110;
}

// Strongly coloured pixels (the accent of a primary button) in a rectangle.
int saturatedPixels(const QImage &shot, const QRect &r)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(shot.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(shot.width() - 1, r.right()); ++x)
            n += strong(shot, x, y);
    return n;
}

// The centre of the filled button of a banner or sheet: the widest run of
// columns with many strongly coloured pixels (a coloured icon beside it is
// narrower), and the rows it fills.
std::optional<QPoint> filledButtonCenter(const QImage &shot)
{
    QList<int> perColumn(shot.width(), 0);
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            perColumn[x] += strong(shot, x, y);
    int bestLeft = -1, bestRight = -2;
    for (int x = 0; x < shot.width();) {
        if (perColumn[x] < 10) {
            ++x;
            continue;
        }
        const int left = x;
        while (x < shot.width() && perColumn[x] >= 10)
            ++x;
        if (x - 1 - left > bestRight - bestLeft) {
            bestLeft = left;
            bestRight = x - 1;
        }
    }
    if (bestRight - bestLeft < 30)
        return std::nullopt;
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        int n = 0;
        for (int x = bestLeft; x <= bestRight; ++x)
            n += strong(shot, x, y);
        if (n * 2 >= bestRight - bestLeft) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0 || bottom - top < 10)
        return std::nullopt;
    return QPoint((bestLeft + bestRight) / 2, (top + bottom) / 2);
}

// Plays a file into a sink, over and over, until destroyed.
class Playback
{
public:
    Playback(const QString &sink, const QString &file)
    {
        m_proc.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_proc.start(QStringLiteral("sh"),
            { QStringLiteral("-c"),
                QStringLiteral("while :; do paplay --latency-msec=20 -d \"$0\" \"$1\" || exit; done"), sink, file });
    }
    ~Playback()
    {
        // The shell leads the process group of its paplay: end both.
        if (m_proc.processId() > 0)
            ::kill(-pid_t(m_proc.processId()), SIGKILL);
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }

private:
    QProcess m_proc;
};

} // namespace

class CallFlowEndToEndTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    fake::FakeMeetingBackend m_meetings { m_fake };
    QTemporaryDir m_home; // the program's XDG folders and the sounds
    QProcess m_trayer;
    QProcess m_app;
    QProcess m_caller; // the "Zoom" recording from the microphone
    QByteArray m_appOutput;
    Display *m_dpy = nullptr;
    QList<XWin> m_known; // the program's windows before the step at hand
    std::optional<XWin> m_banner;
    std::unique_ptr<Playback> m_speech;
    std::unique_ptr<Playback> m_tone;
    QString m_meetingId;

    QString homePath(const QString &rel) const { return m_home.filePath(rel); }
    bool appLogged(const char *text) const { return m_appOutput.contains(text); }
    QList<XWin> windows() const { return windowsOf(m_dpy, m_app.processId()); }

    QProcessEnvironment appEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), homePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), homePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), homePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("TMPDIR"), homePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("TalvonBackendURL"), m_fake.baseUrl());
        env.insert(QStringLiteral("TalvonLandingURL"), m_fake.baseUrl() + QStringLiteral("/site"));
        env.insert(QStringLiteral("TALVONA_NO_MODAL_ALERTS"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

    // A window of the program that was not there before the step, between
    // `minWidth` and `maxWidth` wide: the smallest such (a sheet sits over
    // the bigger main window that opens with it).
    std::optional<XWin> newWindow(int minWidth, int maxWidth = 720) const
    {
        std::optional<XWin> found;
        for (const XWin &w : windows()) {
            if (m_known.contains(w) || w.rect.width() < minWidth || w.rect.width() > maxWidth || w.rect.height() < 60)
                continue;
            if (!found || w.rect.width() * w.rect.height() < found->rect.width() * found->rect.height())
                found = w;
        }
        return found;
    }

    // The next sheet: a new window, drawn (its bottom band of buttons is
    // there) and settled (the band and its buttons stay put between two
    // looks; a countdown or a clock above them may go on changing).
    std::optional<XWin> waitForSheet(const char *name, int minWidth = 300)
    {
        std::optional<XWin> sheet;
        QString last;
        QImage shot;
        const bool shown = QTest::qWaitFor(
            [&] {
                sheet = newWindow(minWidth);
                if (!sheet)
                    return false;
                shot = grab(sheet->rect);
                const QList<Band> bands = bandsFromBottom(shot);
                if (bands.size() < 2)
                    return false;
                QString signature = QStringLiteral("%1,%2,%3,%4:%5-%6")
                                        .arg(sheet->rect.x())
                                        .arg(sheet->rect.y())
                                        .arg(sheet->rect.width())
                                        .arg(sheet->rect.height())
                                        .arg(bands[0].top)
                                        .arg(bands[0].bottom);
                for (const auto &run : runsIn(shot, bands[0]))
                    signature += QStringLiteral(" %1-%2").arg(run.first).arg(run.second);
                const bool settled = signature == last;
                last = signature;
                if (!settled)
                    QTest::qWait(250);
                return settled;
            },
            kLongMs);
        if (!shown) {
            grab(QGuiApplication::primaryScreen()->geometry())
                .save(outputPath(QStringLiteral("call-e2e-missing-%1.png").arg(QLatin1String(name))));
            return std::nullopt;
        }
        shot.save(outputPath(QStringLiteral("call-e2e-%1.png").arg(QLatin1String(name))));
        return sheet;
    }

    // The meeting's record as stored on disk.
    QJsonObject storedRecord() const
    {
        QFile f(homePath(QStringLiteral("data/Talvona/Meetings/%1.json").arg(m_meetingId)));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::haveDisplay() || QGuiApplication::platformName() != QLatin1String("xcb")
            || qEnvironmentVariableIsEmpty("PULSE_SERVER") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the test session of scripts/with-test-env.sh (X11, sound server, D-Bus, keyring)");
        QVERIFY(m_home.isValid());
        m_dpy = XOpenDisplay(nullptr);
        QVERIFY(m_dpy);
        for (const char *dir : { "config", "data", "cache", "runtime", "tmp" }) {
            QVERIFY(QDir().mkpath(homePath(QString::fromLatin1(dir))));
            QFile::setPermissions(
                homePath(QString::fromLatin1(dir)), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }

        // Signed in and past the first start: the pair in the keyring, the
        // onboarding done. Nothing else is preset; the consent is given below.
        clearStoredTokens();
        bool ok = false;
        runTool(QStringLiteral("secret-tool"),
            QStringList { QStringLiteral("store"), QStringLiteral("--label=Talvona") } + kTokenAttributes, &ok,
            QJsonDocument(QJsonObject { { "accessToken", kAccess }, { "refreshToken", kRefresh } })
                .toJson(QJsonDocument::Compact));
        QVERIFY2(ok, "secret-tool could not store the tokens");
        // (The flag of the first generation's migration, which would undo the onboarding, is set too.)
        QVERIFY(writeFile(homePath(QStringLiteral("config/Talvona/Talvona.conf")),
            "[General]\nhasOnboarded=true\ntalvona.migratedToSaaS=true\n"));

        m_fake.on("GET", "/v1/auth/me",
            fake::Reply::json(200,
                R"({"user":{"id":"u1","email":"user@example.com","isAdmin":false,)"
                R"("createdAt":"2026-01-01T00:00:00Z"},)"
                R"("preferences":{"transcribeLanguage":"ru","cleanupEnabled":true,"devModeEnabled":false}})"));
        m_fake.on("POST", "/v1/auth/refresh",
            fake::Reply::json(200, R"({"accessToken":"call-e2e-access-2","refreshToken":"call-e2e-refresh-2"})"));
        // Two destination profiles: the picker is shown, the default chosen.
        m_fake.on("GET", "/v1/profiles",
            fake::Reply::json(200,
                R"({"profiles":[)"
                R"({"id":"prof-work","name":"Работа","isDefault":true,"sortOrder":0,"storageMode":"LOCAL",)"
                R"("asanaAutoPush":false,"asanaProjectMode":"EXISTING"},)"
                R"({"id":"prof-home","name":"Личное","isDefault":false,"sortOrder":1,"storageMode":"LOCAL",)"
                R"("asanaAutoPush":false,"asanaProjectMode":"EXISTING"}],"defaultProfileId":"prof-work"})"));

        runTool(QStringLiteral("espeak-ng"),
            { QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), homePath(QStringLiteral("speech.wav")),
                QStringLiteral("Добрый день, коллеги. Начинаем еженедельную встречу, обсудим планы и задачи команды "
                               "на следующую неделю.") },
            &ok);
        QVERIFY2(ok, "espeak-ng could not make the speech");
        runTool(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                QStringLiteral("2"), homePath(QStringLiteral("tone.wav")), QStringLiteral("synth"),
                QStringLiteral("30"), QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"),
                QStringLiteral("0.5") },
            &ok);
        QVERIFY2(ok, "sox could not make the tone");

        m_trayer.start(QStringLiteral("trayer"),
            { "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType",
                "true" });
        QVERIFY(m_trayer.waitForStarted(20000));
    }

    void cleanupTestCase()
    {
        m_speech.reset();
        m_tone.reset();
        for (QProcess *p : { &m_caller, &m_app, &m_trayer }) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        if (m_dpy)
            XCloseDisplay(m_dpy);
        clearStoredTokens();
    }

    void startsSignedIn()
    {
        m_app.setProcessEnvironment(appEnvironment());
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        connect(&m_app, &QProcess::readyRead, this, [this] {
            const QByteArray chunk = m_app.readAll();
            m_appOutput += chunk;
            fprintf(stderr, "%s", chunk.constData());
        });
        m_app.start(QStringLiteral(TALVONA_BINARY), {});
        QVERIFY(m_app.waitForStarted(20000));
        QTRY_VERIFY_WITH_TIMEOUT(appLogged("[Talvona] AppDelegate: launched"), kLongMs);
        // Signed in: the account is fetched with the stored token.
        QVERIFY(m_fake.waitForCount("GET", "/v1/auth/me", 1, kLongMs));
        QCOMPARE(m_fake.requests("GET", "/v1/auth/me").first().header(QStringLiteral("Authorization")),
            QStringLiteral("Bearer ") + kAccess);
        // The tray icon is up; no onboarding window.
        QTRY_VERIFY_WITH_TIMEOUT(!windows().isEmpty(), kLongMs);
        QTest::qWait(1000);
        for (const XWin &w : windows())
            QVERIFY2(w.rect.width() < 300, "a window opened at start");
        m_known = windows();
    }

    // A program named like Zoom records from the default microphone: the
    // banner comes up without taking the focus, and "Записать" is pressed.
    void callAppOnTheMicrophoneBringsTheBanner()
    {
        QVERIFY(m_app.state() == QProcess::Running);
        const unsigned long focusBefore = [this] {
            Window w = 0;
            int revert = 0;
            XGetInputFocus(m_dpy, &w, &revert);
            return w;
        }();
        m_caller.setStandardOutputFile(QProcess::nullDevice());
        m_caller.start(QStringLiteral("parec"),
            { QStringLiteral("-d"), QStringLiteral("@DEFAULT_SOURCE@"), QStringLiteral("--raw"),
                QStringLiteral("--latency-msec=50"), QStringLiteral("--property=application.name=ZOOM VoiceEngine") });
        QVERIFY(m_caller.waitForStarted(10000));

        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                m_banner = newWindow(200);
                if (!m_banner)
                    return false;
                // Its entrance slides and fades: wait until it holds still.
                const QImage now = grab(m_banner->rect);
                const bool settled = now == shot && filledButtonCenter(now).has_value();
                shot = now;
                return settled;
            }(),
            kLongMs);
        shot.save(outputPath(QStringLiteral("call-e2e-banner.png")));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(screen.contains(m_banner->rect));
        QVERIFY2(m_banner->rect.center().x() > screen.width() / 2, "the banner is not on the tray's side");
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_dpy, &focus, &revert);
        QCOMPARE(focus, Window(focusBefore));

        const QPoint record = *filledButtonCenter(shot);
        click(m_banner->rect.topLeft() + record);
        QTRY_VERIFY_WITH_TIMEOUT(!windows().contains(*m_banner), kLongMs);
    }

    // The consent sheet: "Принять и продолжить" is dimmed until the tick
    // box is ticked, then takes the click.
    void consentIsGiven()
    {
        const auto sheet = waitForSheet("consent");
        QVERIFY(sheet);
        const QImage shot = grab(sheet->rect);
        const QList<Band> bands = bandsFromBottom(shot);
        QVERIFY(bands.size() >= 3);
        const Band buttons = bands[0];
        const Band tick = bands[1];
        const QRect buttonRow(0, buttons.top, shot.width(), buttons.bottom - buttons.top + 1);
        const int dimmed = saturatedPixels(shot, buttonRow);
        const QList<QPair<int, int>> tickRuns = runsIn(shot, tick);
        QVERIFY(!tickRuns.isEmpty());
        click(sheet->rect.topLeft() + QPoint(tickRuns.first().first + 8, tick.center()));

        QImage ticked;
        QTRY_VERIFY_WITH_TIMEOUT(saturatedPixels(ticked = grab(sheet->rect), buttonRow) > dimmed + 200, 20000);
        ticked.save(outputPath(QStringLiteral("call-e2e-consent-ticked.png")));
        const auto accept = filledButtonCenter(ticked.copy(buttonRow));
        QVERIFY(accept);
        // The next sheet may follow at once: what is known is taken before the click.
        m_known = windows();
        click(sheet->rect.topLeft() + QPoint(accept->x(), buttons.top + accept->y()));
        QTRY_VERIFY_WITH_TIMEOUT(!windows().contains(*sheet), kLongMs);
    }

    // Two profiles: the picker lists them with the default chosen;
    // "Начать запись" starts the countdown.
    void profileIsConfirmed()
    {
        const auto sheet = waitForSheet("profile-picker");
        QVERIFY(sheet);
        const QImage shot = grab(sheet->rect);
        const QList<Band> bands = bandsFromBottom(shot);
        QVERIFY(!bands.isEmpty());
        const QList<QPair<int, int>> runs = runsIn(shot, bands[0]);
        QVERIFY2(runs.size() >= 2, "the picker's buttons were not found");
        // Sound from here on, so that the recording hears it from its first second.
        m_speech = std::make_unique<Playback>(QStringLiteral("micsink"), homePath(QStringLiteral("speech.wav")));
        m_tone = std::make_unique<Playback>(QStringLiteral("speakers"), homePath(QStringLiteral("tone.wav")));
        m_known = windows();
        click(sheet->rect.topLeft() + QPoint((runs.last().first + runs.last().second) / 2, bands[0].center()));
        QTRY_VERIFY_WITH_TIMEOUT(!windows().contains(*sheet), kLongMs);
    }

    // The countdown runs by itself; the recording starts after it, on the
    // meeting the backend opened for the chosen profile.
    void countdownLeadsToTheRecording()
    {
        // Caught as soon as it is mapped: it lasts three seconds.
        std::optional<XWin> countdown;
        QTRY_VERIFY_WITH_TIMEOUT((countdown = newWindow(300)).has_value(), kLongMs);
        QVERIFY2(!appLogged("meeting recording started"), "the recording started without a countdown");
        QTest::qWait(400);
        grab(countdown->rect).save(outputPath(QStringLiteral("call-e2e-countdown.png")));
        m_known.append(*countdown);
        QTRY_VERIFY_WITH_TIMEOUT(appLogged("meeting recording started (stereo)"), kLongMs);
        QCOMPARE(m_meetings.initiateCount(), 1);
        m_meetingId = m_meetings.meetingIds().value(0);
        QVERIFY(!m_meetingId.isEmpty());
        QCOMPARE(
            m_meetings.meeting(m_meetingId).initiateBody.value("profileId").toString(), QStringLiteral("prof-work"));
    }

    // Recording for a few seconds, then "Остановить и загрузить" and the
    // confirmation. Meanwhile the still running "Zoom" brings no banner.
    void recordingIsStoppedAndConfirmed()
    {
        const auto recorder = waitForSheet("recorder");
        QVERIFY(recorder);
        QTest::qWait(kRecordSeconds * 1000);
        const QImage shot = grab(recorder->rect);
        shot.save(outputPath(QStringLiteral("call-e2e-recording.png")));
        for (const XWin &w : windows())
            QVERIFY2(!(m_banner && w.rect.intersects(m_banner->rect) && w.rect.width() < 600),
                "the call banner came up while the program records");

        const QList<Band> bands = bandsFromBottom(shot);
        QVERIFY(!bands.isEmpty());
        const QList<QPair<int, int>> runs = runsIn(shot, bands[0]);
        QVERIFY2(runs.size() >= 2, "the recorder's buttons were not found");
        const QPoint stop
            = recorder->rect.topLeft() + QPoint((runs.first().first + runs.first().second) / 2, bands[0].center());

        // The question's two buttons stand in an order the platform decides:
        // the wrong one only closes it, so each is tried in turn.
        for (int attempt = 0; attempt < 2 && !appLogged("meeting recording stopped"); ++attempt) {
            m_known = windows();
            click(stop);
            const auto box = waitForSheet(attempt == 0 ? "stop-question" : "stop-question-again", 200);
            QVERIFY(box);
            const QImage question = grab(box->rect);
            const QList<Band> rows = bandsFromBottom(question);
            QVERIFY(!rows.isEmpty());
            const QList<QPair<int, int>> answers = runsIn(question, rows[0]);
            QVERIFY2(answers.size() >= 2, "the question's buttons were not found");
            const auto &pick = attempt == 0 ? answers.first() : answers.last();
            click(box->rect.topLeft() + QPoint((pick.first + pick.second) / 2, rows[0].center()));
            QTRY_VERIFY_WITH_TIMEOUT(!windows().contains(*box), kLongMs);
            (void)QTest::qWaitFor([this] { return appLogged("meeting recording stopped"); }, 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(appLogged("meeting recording stopped"), kLongMs);
        m_speech.reset();
        m_tone.reset();
        m_caller.kill();
        m_caller.waitForFinished(5000);
    }

    // The chunks of a stereo .m4a and its finalize reach the backend:
    // speech on channel 0, the tone on channel 1.
    void theStereoRecordingIsUploaded()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_meetings.meeting(m_meetingId).finalized, kLongMs);
        const auto meeting = m_meetings.meeting(m_meetingId);
        QVERIFY(!meeting.chunks.isEmpty());
        QCOMPARE(meeting.finalizeBody.value("totalChunks").toInt(), meeting.chunks.size());
        QCOMPARE(meeting.finalizeBody.value("channelLayout").toString(), QStringLiteral("stereo"));
        const QString uploaded = homePath(QStringLiteral("uploaded.m4a"));
        QVERIFY(writeFile(uploaded, m_meetings.assembled(m_meetingId)));
        for (const auto &r : m_fake.requests("POST", QStringLiteral("/v1/meeting/%1/chunk").arg(m_meetingId)))
            QCOMPARE(r.header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + kAccess);

        const M4aProbe p = M4aProbe::read(uploaded, true);
        QVERIFY2(p.ok, qPrintable(p.error));
        QCOMPARE(p.codec, QStringLiteral("aac"));
        QCOMPARE(p.channels, 2);
        QVERIFY2(p.durationSec > kRecordSeconds - 1, qPrintable(QString::number(p.durationSec)));
        const double from = 1.0, span = 3.0;
        qInfo("uploaded %.1f s; channel 0 rms %.4f, 440 Hz share %.3f; channel 1 rms %.4f, dominant %.0f Hz, "
              "440 Hz share %.3f",
            p.durationSec, p.rmsOf(0, from), p.shareAt(0, 440, from, span), p.rmsOf(1, from), p.dominantHz(1, from),
            p.shareAt(1, 440, from, span));
        QVERIFY2(p.rmsOf(0, from) > 0.01, "no speech on channel 0");
        QVERIFY2(p.rmsOf(1, from) > 0.05, "no tone on channel 1");
        QVERIFY(std::abs(p.dominantHz(1, from) - 440) <= 5);
        QVERIFY(p.shareAt(1, 440, from, span) > 0.9);
        // Speech has some energy near 440 Hz of its own; the tone leaking in would be most of it.
        QVERIFY(p.shareAt(0, 440, from, span) < 0.3);
    }

    // Polling walks the backend's stages to DONE; the record on disk holds
    // the results and its audio, and the sheet shows the result.
    void processingReachesDoneWithResults()
    {
        QTRY_VERIFY_WITH_TIMEOUT(
            storedRecord().value("status").toString() == QLatin1String("DONE") && storedRecord().contains("transcript"),
            kLongMs * 2);
        const QJsonObject record = storedRecord();
        QCOMPARE(record.value("title").toString(), QStringLiteral("Встреча со стенда"));
        QVERIFY2(QJsonDocument(record).toJson().contains("Добрый день"), "the transcript is missing");
        QVERIFY2(QJsonDocument(record).toJson().contains("Короткая встреча"), "the summary is missing");
        QVERIFY(QFileInfo(homePath(QStringLiteral("data/Talvona/Meetings/%1.m4a").arg(m_meetingId))).size() > 0);
        QVERIFY(m_meetings.meeting(m_meetingId).statusPolls >= 3);
        QVERIFY(m_fake.count("GET", QStringLiteral("/v1/meeting/%1").arg(m_meetingId)) >= 1);

        // The processing sheet ends on its result.
        m_known.clear();
        const auto result = waitForSheet("result");
        QVERIFY(result);
        QCOMPARE(m_meetings.initiateCount(), 1);
    }

    void secretsNeverReachTheLog()
    {
        QVERIFY(!m_appOutput.isEmpty());
        QVERIFY(!m_appOutput.contains(kAccess.toUtf8()));
        QVERIFY(!m_appOutput.contains(kRefresh.toUtf8()));
    }
};

TALVONA_TEST_MAIN(CallFlowEndToEndTest)
#include "CallFlowEndToEndTest.moc"
