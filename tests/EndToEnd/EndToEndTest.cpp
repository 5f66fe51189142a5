// The real talvona program in the test session's desktop (Xvfb + openbox,
// trayer, pulseaudio, gnome-keyring), against the fake backend: first start,
// sign-in through a stand-in browser and a talvona:// link handed to the
// running instance, a held Right Control over speech played into the virtual
// microphone, the streamed text pasted into another program's window, and the
// tray icon with its pop-up. The steps run in order and build on each other.

#include "FakeBackend.h"
#include "PixelProbe.h"
#include "TargetWindow.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>

#ifndef TALVONA_BINARY
#error "TALVONA_BINARY must name the program"
#endif

namespace {

// Wait limit for steps that include a process start, a round trip to the fake backend or a whole
// dictation; the shorter waits below use 20000 ms.
constexpr int kLongMs = 60000;
// The browser script hands back this pair, and later checks look for it in the keyring and in
// Authorization headers; secretsNeverReachTheLog requires that neither value appears in the
// program's output.
const QString kAccess = QStringLiteral("e2e-access-7f3a");
const QString kRefresh = QStringLiteral("e2e-refresh-91c2");
// Used three ways: espeak-ng speaks it into the WAV, the final "done" event carries it as its
// text, and the target window must end up holding exactly it.
const QString kDictated = QStringLiteral("Привет, мир. Это проверка диктовки.");

// E2E_OUTPUT_DIR is a string literal that is joined to "/" at compile time, so the saved
// screenshots do not depend on the current directory.
QString outputPath(const QString &name) { return QStringLiteral(E2E_OUTPUT_DIR "/") + name; }

// Builds one server-sent event: an event line, a data line and the blank line that ends the event.
// For example, sseBlock("done", "{}") gives "event: done\ndata: {}\n\n".
QByteArray sseBlock(const char *name, const QString &json)
{
    return QByteArray("event: ") + name + "\ndata: " + json.toUtf8() + "\n\n";
}

// Parent folders are created first, and the result of that is not checked. A failed open or a
// short write returns false. Empty perms leave the mode the file was created with; otherwise the
// result of setPermissions decides the return value.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions perms = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    // Closing flushes the buffered bytes before the mode changes.
    f.close();
    return perms == QFile::Permissions() || f.setPermissions(perms);
}

// Runs a program to the end, waiting at most 30 s, and returns its standard output only. *ok is
// true only for a normal exit with code 0 inside that time, so a timeout reads as failure.
QString runTool(const QString &program, const QStringList &args, bool *ok = nullptr)
{
    QProcess p;
    p.start(program, args);
    const bool finished = p.waitForFinished(30000);
    if (ok)
        *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The session keyring outlives this test; nothing of ours may stay in it, nor
// an earlier pair make the fresh start look signed in.
void clearStoredTokens()
{
    // The exit status is ignored, so clearing when nothing is stored does not fail the test.
    runTool(QStringLiteral("secret-tool"),
        { QStringLiteral("clear"), QStringLiteral("xdg:schema"), QStringLiteral("ru.talvona.tokens"),
            QStringLiteral("account"), QStringLiteral("backend-tokens") });
}

// Window id 0 grabs from the whole screen, so r is in screen coordinates and the image holds
// whatever is shown there, other programs' windows included.
QImage grab(const QRect &r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// Moves the real pointer and presses button 1 through xdotool, so the click reaches the X server
// the way a user's does.
void click(QPoint pos)
{
    runTool(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(pos.x()), QString::number(pos.y()), QStringLiteral("click"),
            QStringLiteral("1") });
}

// Equality compares only the id, so a window that has moved or been resized still counts as the
// same.
struct XWin
{
    unsigned long id = 0;
    QRect rect; // root coordinates
    bool operator==(const XWin &o) const { return id == o.id; }
};

// An X connection of the test's own, for geometry and synthetic keys.
class XConn
{
public:
    // XOpenDisplay(nullptr) uses DISPLAY and may return null; initTestCase checks dpy() before any
    // query is made.
    XConn()
        : m_dpy(XOpenDisplay(nullptr))
    {
    }
    ~XConn()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    Display *dpy() const { return m_dpy; }

    // Gives nullopt when the attributes cannot be read or the window is not viewable. The origin
    // is translated to the root because the attribute x and y are relative to the parent, which
    // may be a window-manager frame.
    std::optional<QRect> geometry(unsigned long window) const
    {
        XWindowAttributes a {};
        if (!XGetWindowAttributes(m_dpy, window, &a) || a.map_state != IsViewable)
            return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_dpy, window, DefaultRootWindow(m_dpy), 0, 0, &x, &y, &child);
        return QRect(x, y, a.width, a.height);
    }

    // Every mapped window that carries the process id.
    QList<XWin> windowsOf(qint64 pid) const
    {
        QList<XWin> out;
        // xdotool prints one decimal window id per line. A window that is unmapped between the
        // search and the geometry query is dropped.
        const QString ids = runTool(QStringLiteral("xdotool"),
            { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                QString::number(pid) });
        for (const QString &line : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const unsigned long id = line.trimmed().toULong();
            if (const auto g = geometry(id))
                out << XWin { id, *g };
        }
        return out;
    }

    // Reads the first item of the root window's _NET_ACTIVE_WINDOW. It returns 0 when the property
    // is missing or has another shape. Xlib stores format-32 items as longs, which is why the data
    // is read as unsigned long.
    unsigned long activeWindow() const
    {
        const Atom prop = XInternAtom(m_dpy, "_NET_ACTIVE_WINDOW", False);
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        unsigned long result = 0;
        if (XGetWindowProperty(
                m_dpy, DefaultRootWindow(m_dpy), prop, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data)
                == Success
            && data && n == 1 && format == 32)
            result = reinterpret_cast<unsigned long *>(data)[0];
        if (data)
            XFree(data);
        return result;
    }

    // Reads the window's _NET_WM_PID as a CARDINAL. Window 0, as returned by activeWindow when
    // nothing is active, is never queried and gives nullopt.
    std::optional<qint64> pidOf(unsigned long window) const
    {
        const Atom prop = XInternAtom(m_dpy, "_NET_WM_PID", False);
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        std::optional<qint64> result;
        if (window
            && XGetWindowProperty(m_dpy, window, prop, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data)
                == Success
            && data && n == 1 && format == 32)
            result = qint64(reinterpret_cast<unsigned long *>(data)[0]);
        if (data)
            XFree(data);
        return result;
    }

    // Synthesises a press or release through XTest on the keycode mapped to sym. XFlush sends it
    // at once, since nothing else on this connection would push the request out.
    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(m_dpy, XKeysymToKeycode(m_dpy, sym), down ? True : False, CurrentTime);
        XFlush(m_dpy);
    }

private:
    Display *m_dpy;
};

// Releases a held key however the step ends: a key left down would reach
// every later test on the same display.
class HeldKey
{
public:
    // The press happens in the constructor, so the key stays down for the object's whole life
    // unless release() is called first.
    HeldKey(XConn &x, KeySym sym)
        : m_x(x)
        , m_sym(sym)
    {
        m_x.key(m_sym, true);
    }
    ~HeldKey() { release(); }
    // m_down makes repeated calls harmless: after an explicit release, the destructor sends
    // nothing.
    void release()
    {
        if (m_down)
            m_x.key(m_sym, false);
        m_down = false;
    }

private:
    XConn &m_x;
    KeySym m_sym;
    bool m_down = true;
};

// The filled primary button in the lower half of a window: rows where many
// pixels are strongly coloured (the window itself is grey and white).
std::optional<QPoint> primaryButtonCenter(const QImage &shot)
{
    // Scans only the lower half, row by row. A row qualifies when at least 80 pixels have HSV
    // saturation above 90 and value above 110. The first such row opens the band, gaps of up to 3
    // rows are tolerated, and a qualifying row further down ends the scan. For example, rows
    // 300–340 and columns 150–450 give (300, 320) in shot coordinates.
    int top = -1, bottom = -1, left = shot.width(), right = -1;
    for (int y = shot.height() / 2; y < shot.height(); ++y) {
        int count = 0, rowLeft = shot.width(), rowRight = -1;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.hsvSaturation() > 90 && c.value() > 110) {
                ++count;
                rowLeft = qMin(rowLeft, x);
                rowRight = qMax(rowRight, x);
            }
        }
        if (count < 80)
            continue;
        // bottom is set on the band's first row too, so the gap test always compares against the
        // last qualifying row.
        if (top < 0)
            top = y;
        else if (y > bottom + 3 && bottom >= 0)
            break; // a second band below is not the same button
        bottom = y;
        left = qMin(left, rowLeft);
        right = qMax(right, rowRight);
    }
    // A band spanning fewer than 10 rows is treated as noise; a lower half with no qualifying rows
    // also gives nullopt.
    if (top < 0 || bottom - top < 10)
        return std::nullopt;
    return QPoint((left + right) / 2, (top + bottom) / 2);
}

// Counts exact ARGB mismatches. When the sizes differ, the larger area counts as fully different,
// so a 24x24 shot against a 24x22 one gives 576.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return std::max(a.width() * a.height(), b.width() * b.height());
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

// QtTest runs the private slots in declaration order. They share the running program, its tray
// icon rectangle, the target window and the captured output, so each later test relies on the
// earlier ones having passed.
class EndToEndTest : public QObject
{
    Q_OBJECT

    fake::FakeBackend m_fake;
    // QTemporaryDir removes the folder when the test object is destroyed.
    QTemporaryDir m_home; // the program's own XDG folders, the browser script, the speech
    QProcess m_trayer;
    QProcess m_app;
    // Holds the merged stdout and stderr collected so far by the readyRead handler; appLogged and
    // secretsNeverReachTheLog search it.
    QByteArray m_appOutput;
    std::unique_ptr<XConn> m_x;
    std::unique_ptr<TargetWindow> m_target;
    // Recorded once when the icon first appears; later tests grab and click this rectangle, so
    // they assume the tray keeps it in place.
    XWin m_icon;

    QString homePath(const QString &rel) const { return m_home.filePath(rel); }

    // Each start of the program, including the replay, gets the same folders and fake backend
    // URLs, so a second start sees what the first one sees.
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
        // xdg-open falls back to the generic way (mime default, then BROWSER)
        // only on a desktop it does not know.
        for (const char *name : { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                 "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP", "QT_QPA_PLATFORM" })
            env.remove(QString::fromLatin1(name));
        // Inserted after the removals, so xdg-open on this unknown desktop can fall back to the
        // script.
        env.insert(QStringLiteral("BROWSER"), homePath(QStringLiteral("browser.sh")));
        return env;
    }

    // The browser script appends one URL per line. A missing file means no page has been opened
    // yet and gives an empty list.
    QList<QUrl> openedUrls() const
    {
        QFile f(homePath(QStringLiteral("opened-urls.txt")));
        QList<QUrl> urls;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    urls << QUrl(QString::fromUtf8(line));
        return urls;
    }

    bool appLogged(const char *text) const { return m_appOutput.contains(text); }

    // Matches the first of the program's windows that is at least 400 by 400, which rules out the
    // tray icon.
    std::optional<XWin> onboardingWindow() const
    {
        for (const XWin &w : m_x->windowsOf(m_app.processId()))
            if (w.rect.width() >= 400 && w.rect.height() >= 400)
                return w;
        return std::nullopt;
    }

    // The program's icon window inside the tray: small, at the top right.
    std::optional<XWin> trayIconWindow() const
    {
        // Width from 16 to 64, height up to 64, centre in the right half and top within 64 px of
        // the screen top, which fits trayer docked at the top right with height 24.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        for (const XWin &w : m_x->windowsOf(m_app.processId()))
            if (w.rect.width() >= 16 && w.rect.width() <= 64 && w.rect.height() <= 64
                && w.rect.center().x() > screen.width() / 2 && w.rect.top() < 64)
                return w;
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Missing X11 under xcb, a sound server or a session bus skips the whole class instead of
        // failing it.
        if (!testsupport::haveDisplay() || QGuiApplication::platformName() != QLatin1String("xcb")
            || qEnvironmentVariableIsEmpty("PULSE_SERVER") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs the test session of scripts/with-test-env.sh (X11, sound server, D-Bus, keyring)");
        QVERIFY(m_home.isValid());
        m_x = std::make_unique<XConn>();
        QVERIFY(m_x->dpy());
        // Cleared before the program starts, so the first start finds no stored pair.
        clearStoredTokens();

        for (const char *dir : { "config", "data", "cache", "runtime", "tmp" }) {
            QVERIFY(QDir().mkpath(homePath(QString::fromLatin1(dir))));
            // XDG_RUNTIME_DIR is expected to be accessible only by its owner (mode 0700), and all
            // five folders get that mode. The return value is ignored.
            QFile::setPermissions(
                homePath(QString::fromLatin1(dir)), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }

        // The stand-in browser: notes the page it was asked to open and
        // answers as the web site does after a sign-in, with the page's state.
        const QByteArray script = "#!/bin/sh\n"
                                  "printf '%s\\n' \"$1\" >> '"
            + homePath(QStringLiteral("opened-urls.txt")).toUtf8()
            + "'\n"
              "state=$(printf '%s' \"$1\" | sed -n 's/.*[?&]state=\\([^&]*\\).*/\\1/p')\n"
              "exec '" TALVONA_BINARY "' \"talvona://auth?token="
            + kAccess.toUtf8() + "&refresh=" + kRefresh.toUtf8() + "&state=$state\"\n";
        QVERIFY(writeFile(
            homePath(QStringLiteral("browser.sh")), script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Registered as the web browser too: a mime default is asked before BROWSER.
        QVERIFY(writeFile(homePath(QStringLiteral("data/applications/e2e-browser.desktop")),
            "[Desktop Entry]\nType=Application\nName=E2E Browser\nExec="
                + homePath(QStringLiteral("browser.sh")).toUtf8()
                + " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"));
        // This mimeapps.list in XDG_CONFIG_HOME makes the desktop entry the default handler for
        // http and https.
        QVERIFY(writeFile(homePath(QStringLiteral("config/mimeapps.list")),
            "[Default Applications]\nx-scheme-handler/http=e2e-browser.desktop\n"
            "x-scheme-handler/https=e2e-browser.desktop\n"));

        // Answers the account request made after sign-in; the test reads its Authorization header.
        m_fake.on("GET", "/v1/auth/me",
            fake::Reply::json(200,
                R"({"user":{"id":"u1","email":"user@example.com","isAdmin":false,)"
                R"("createdAt":"2026-01-01T00:00:00Z"},)"
                R"("preferences":{"transcribeLanguage":"ru","cleanupEnabled":true,"devModeEnabled":false}})"));
        // A refresh would return a different pair, while the dictation test still requires Bearer
        // kAccess on the upload, so a refresh before it would fail that check.
        m_fake.on("POST", "/v1/auth/refresh",
            fake::Reply::json(200, R"({"accessToken":"e2e-access-2","refreshToken":"e2e-refresh-2"})"));
        fake::Reply stream;
        stream.contentType = "text/event-stream";
        // Streams a status event, two chunk deltas and a done event. The done text is the full
        // kDictated, which the two deltas alone do not form.
        stream.pieces = { { 0, sseBlock("status", R"({"stage":"cleaning"})") },
            { 40, sseBlock("chunk", R"({"delta":"Привет, "})") }, { 40, sseBlock("chunk", R"({"delta":"мир."})") },
            { 40, sseBlock("done", QStringLiteral(R"({"text":"%1","wordCount":5})").arg(kDictated)) } };
        m_fake.on("POST", "/v1/dictate", stream);

        bool ok = false;
        // With -w, espeak-ng writes the speech to a WAV file instead of playing it; the file is
        // played while the key is held.
        runTool(QStringLiteral("espeak-ng"),
            { QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), homePath(QStringLiteral("speech.wav")),
                kDictated },
            &ok);
        QVERIFY(ok);

        // trayer gives the session a system tray docked at the top right with height 24, where
        // trayIconWindow looks. waitForStarted only shows that it launched.
        m_trayer.start(QStringLiteral("trayer"),
            { "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType",
                "true" });
        QVERIFY(m_trayer.waitForStarted(20000));
    }

    void cleanupTestCase()
    {
        // The target window goes first. The program is asked to terminate and is killed after 10
        // s. The keyring is cleared again so nothing is left in it.
        m_target.reset();
        if (m_app.state() != QProcess::NotRunning) {
            m_app.terminate();
            if (!m_app.waitForFinished(10000)) {
                m_app.kill();
                m_app.waitForFinished(5000);
            }
        }
        if (m_trayer.state() != QProcess::NotRunning) {
            m_trayer.terminate();
            m_trayer.waitForFinished(5000);
        }
        clearStoredTokens();
    }

    void firstStartShowsOnboardingAndTrayIcon()
    {
        m_app.setProcessEnvironment(appEnvironment());
        m_app.setProcessChannelMode(QProcess::MergedChannels);
        // Connected before start, so no early output is lost; each chunk is echoed to the test's
        // stderr and also kept for later searches.
        connect(&m_app, &QProcess::readyRead, this, [this] {
            const QByteArray chunk = m_app.readAll();
            m_appOutput += chunk;
            fprintf(stderr, "%s", chunk.constData());
        });
        m_app.start(QStringLiteral(TALVONA_BINARY), {});
        QVERIFY(m_app.waitForStarted(20000));
        // Waits for the launch line, so the window searches below start only once the program
        // reports it is running.
        QTRY_VERIFY_WITH_TIMEOUT(appLogged("[Talvona] AppDelegate: launched"), kLongMs);

        QTRY_VERIFY_WITH_TIMEOUT(onboardingWindow().has_value(), kLongMs);
        QTRY_VERIFY_WITH_TIMEOUT(trayIconWindow().has_value(), kLongMs);
        // Both windows must exist at once, and the icon's rectangle is kept for the later tests.
        m_icon = *trayIconWindow();
    }

    void browserSignInReachesTheRunningProgram()
    {
        QVERIFY(m_app.state() == QProcess::Running);
        const auto window = onboardingWindow();
        QVERIFY(window);
        QTest::qWait(500); // let the window finish its first paint
        std::optional<QPoint> button;
        QImage shot;
        // Grabs again on every retry until the coloured button shows; shot keeps the last grab so
        // it can be saved.
        QTRY_VERIFY_WITH_TIMEOUT((button = primaryButtonCenter(shot = grab(window->rect))).has_value(), 20000);
        shot.save(outputPath(QStringLiteral("e2e-onboarding.png")));
        // The centre is relative to the shot, so the window's top-left is added to get screen
        // coordinates.
        click(window->rect.topLeft() + *button);

        // The page opened carries a fresh state; the stand-in browser hands it
        // back through a second start of the program.
        QTRY_COMPARE_WITH_TIMEOUT(openedUrls().size(), 1, kLongMs);
        const QUrl page = openedUrls().first();
        // With the query removed, the page must be the landing URL followed by /site/auth.
        QCOMPARE(page.toString(QUrl::RemoveQuery), m_fake.baseUrl() + QStringLiteral("/site/auth"));
        const QUrlQuery query(page);
        QCOMPARE(query.queryItemValue(QStringLiteral("source")), QStringLiteral("app"));
        // Only a minimum length is checked; the script echoes the value back unchanged.
        QVERIFY(query.queryItemValue(QStringLiteral("state")).size() >= 16);

        // The account is fetched with the token the link brought.
        QVERIFY(m_fake.waitForCount("GET", "/v1/auth/me", 1, kLongMs));
        const auto me = m_fake.requests("GET", "/v1/auth/me");
        // The first account request must carry the access token from the link.
        QCOMPARE(me.first().header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + kAccess);
        QVERIFY(m_app.state() == QProcess::Running); // the second start handed over and left

        // The pair is in the keyring, not in a file of the program.
        bool ok = false;
        // lookup prints the stored secret to stdout; both tokens must appear in it, whatever its
        // format.
        const QString stored = runTool(QStringLiteral("secret-tool"),
            { QStringLiteral("lookup"), QStringLiteral("xdg:schema"), QStringLiteral("ru.talvona.tokens"),
                QStringLiteral("account"), QStringLiteral("backend-tokens") },
            &ok);
        QVERIFY(ok);
        QVERIFY(stored.contains(kAccess) && stored.contains(kRefresh));
        // The window follows: the sign-in button is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!primaryButtonCenter(grab(window->rect)).has_value(), 20000);
        grab(window->rect).save(outputPath(QStringLiteral("e2e-signed-in.png")));

        // The state was used up: the same page answered again, with other
        // tokens, is turned away by the running program and changes nothing.
        QProcess replay;
        replay.setProcessEnvironment(appEnvironment());
        // The state is passed fully encoded, so the link rebuilds exactly the value from the page
        // that was already used.
        replay.start(QStringLiteral(TALVONA_BINARY),
            { QStringLiteral("talvona://auth?token=e2e-other&refresh=e2e-other-r&state=")
                + query.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded) });
        QVERIFY(replay.waitForFinished(30000));
        // The second start exits with 0 even though the link is refused; the refusal shows only in
        // the running program's log.
        QCOMPARE(replay.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(appLogged("talvona_auth_url_rejected: state mismatch"), kLongMs);
        // The keyring still holds the first access token.
        QVERIFY(runTool(QStringLiteral("secret-tool"),
            { QStringLiteral("lookup"), QStringLiteral("xdg:schema"), QStringLiteral("ru.talvona.tokens"),
                QStringLiteral("account"), QStringLiteral("backend-tokens") })
                    .contains(kAccess));
        // No request to the fake backend ever carried the replayed tokens.
        for (const auto &r : m_fake.requests())
            QVERIFY(!r.header(QStringLiteral("Authorization")).contains(QStringLiteral("e2e-other")));
    }

    void heldKeyDictatesIntoTheFocusedWindow()
    {
        QVERIFY(m_app.state() == QProcess::Running);
        // Waits until the window manager reports the Notes window as active, so the synthetic key
        // and the pasted text go to it.
        m_target = std::make_unique<TargetWindow>();
        QVERIFY(m_target->start({ QStringLiteral("--class"), QStringLiteral("Notes") }));
        QTRY_COMPARE_WITH_TIMEOUT(m_x->pidOf(m_x->activeWindow()), std::optional<qint64>(m_target->pid()), 20000);
        // Counts and lookups below then cover only this dictation.
        m_fake.clearRequests();

        // Lets the icon settle before the idle reference grab.
        QTest::qWait(500);
        const QImage idle = grab(m_icon.rect);
        idle.save(outputPath(QStringLiteral("e2e-tray-idle.png")));

        {
            // Right Control is held for the whole block. Leaving the scope, including an early
            // return from a failed QVERIFY, releases it through the destructor.
            HeldKey fn(*m_x, XK_Control_R);
            // Recording shows in the tray icon.
            QTRY_VERIFY_WITH_TIMEOUT(differingPixels(grab(m_icon.rect), idle) > 10, kLongMs);
            bool ok = false;
            // paplay plays the WAV into the sound server's "micsink" device and blocks until
            // playback ends, so the key stays down for the whole speech, within runTool's 30 s
            // limit.
            runTool(QStringLiteral("paplay"),
                { QStringLiteral("-d"), QStringLiteral("micsink"), homePath(QStringLiteral("speech.wav")) }, &ok);
            QVERIFY(ok);
            const QImage recording = grab(m_icon.rect);
            recording.save(outputPath(QStringLiteral("e2e-tray-recording.png")));
            QVERIFY(differingPixels(recording, idle) > 10);
            QVERIFY(probe::recordingDotPixels(recording) > 0);
            // An explicit release ends the recording at this point; the destructor then sends
            // nothing.
            fn.release();
        }

        QVERIFY(m_fake.waitForCount("POST", "/v1/dictate", 1, kLongMs));
        const auto upload = m_fake.requests("POST", "/v1/dictate").first();
        QCOMPARE(upload.header(QStringLiteral("Authorization")), QStringLiteral("Bearer ") + kAccess);
        // The upload must be a single part of more than 4000 bytes, which rules out an empty or
        // near-empty recording.
        QCOMPARE(upload.parts.size(), 1);
        QVERIFY2(upload.parts.first().content.size() > 4000, "the upload is too small to hold the speech");
        QTRY_COMPARE_WITH_TIMEOUT(m_target->text(), kDictated, kLongMs);
        // After the text has arrived there is still only one upload, so the dictation was sent
        // once.
        QCOMPARE(m_fake.count("POST", "/v1/dictate"), 1);

        // Back to idle in the tray once the dictation is over.
        QTRY_COMPARE_WITH_TIMEOUT(differingPixels(grab(m_icon.rect), idle), 0, kLongMs);
    }

    void trayIconOpensThePopupWithoutTakingTheFocus()
    {
        QVERIFY(m_app.state() == QProcess::Running);
        QVERIFY(m_target);
        // A window that was not in this list and is at least 200 px wide counts as the pop-up.
        // findPopup keeps the last match and reads its geometry again on each call.
        const QList<XWin> before = m_x->windowsOf(m_app.processId());
        click(m_icon.rect.center());
        std::optional<XWin> popup;
        auto findPopup = [&] {
            for (const XWin &w : m_x->windowsOf(m_app.processId()))
                if (!before.contains(w) && w.rect.width() >= 200)
                    popup = w;
            return popup.has_value();
        };
        QTRY_VERIFY_WITH_TIMEOUT(findPopup(), kLongMs);
        // Under the icon, inside the screen.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The comma operator refreshes popup before testing it; the check is retried because the
        // pop-up may be moved after it is mapped.
        QTRY_VERIFY_WITH_TIMEOUT((findPopup(), popup->rect.top() > m_icon.rect.bottom()), 20000);
        QVERIFY(screen.contains(popup->rect));
        // The pop-up's top must be less than 40 px below the icon's bottom.
        QVERIFY(popup->rect.top() - m_icon.rect.bottom() < 40);
        QTest::qWait(500);
        const QImage shot = grab(popup->rect);
        shot.save(outputPath(QStringLiteral("e2e-popup.png")));
        int distinct = 0;
        // Samples every 4th row down the column at one third of the width and counts the rows that
        // differ from the top pixel. More than 5 means the pop-up is not blank.
        for (int y = 0; y < shot.height(); y += 4)
            distinct += shot.pixel(shot.width() / 3, y) != shot.pixel(shot.width() / 3, 0);
        QVERIFY2(distinct > 5, "the pop-up shows no content");
        // The target's window is still active after the click.
        QCOMPARE(m_x->pidOf(m_x->activeWindow()), std::optional<qint64>(m_target->pid()));
    }

    void secretsNeverReachTheLog()
    {
        // A non-empty capture shows the output was actually collected, which gives the absence
        // checks below meaning.
        QVERIFY(!m_appOutput.isEmpty());
        QVERIFY(!m_appOutput.contains(kAccess.toUtf8()));
        QVERIFY(!m_appOutput.contains(kRefresh.toUtf8()));
        // Covers the tokens of the refused replay as well.
        QVERIFY(!m_appOutput.contains("e2e-other"));
    }
};

TALVONA_TEST_MAIN(EndToEndTest)
#include "EndToEndTest.moc"
