/*
 * Drives TextInjector and EwmhFocusedApp end to end on a live X11 server. The other side is
 * TargetWindow, a separate client whose text field has the focus. It can set and read the
 * clipboard and report the key chords it received. Each case starts its own TargetWindow and lets
 * TextInjector set the clipboard and send the paste chord. It then polls the target's text and
 * clipboard with QTRY timeouts, since every hand-over crosses processes. The layout and modifier
 * cases change shared X server state, the XKB group and a held Shift, and put it back before they
 * end.
 */
#include "Core/Paste/TextInjector.h"
#include "Platform/Windows/EwmhFocusedApp.h"
#include "Platform/Windows/QtClipboard.h"
#include "Platform/Windows/X11WindowInfo.h"
#include "TargetWindow.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Encodes a small solid-colour image as PNG bytes, so the clipboard holds a binary format that has
// to come back byte for byte.
QByteArray pngBytes()
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs setxkbmap synchronously and returns true only on exit status 0. A missing binary, for which
// QProcess::execute gives -2, or a failed layout change therefore fails the caller's QVERIFY.
bool runSetxkbmap(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
}

// Reads the locked XKB group of the core keyboard through the application's own display
// connection. Groups count from 0 in the order given to setxkbmap -layout.
int activeGroup()
{
    XkbStateRec state {};
    XkbGetState(X11WindowInfo::display(), XkbUseCoreKbd, &state);
    return state.group;
}

} // namespace

// Real clipboard, XTest keystrokes and EWMH look-ups against a text field of
// another X11 client that has the focus.
class PasteX11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Both a display and the xcb platform plugin are needed, because the cases use Xlib and
        // XTest on X11WindowInfo's display.
        if (!testsupport::haveDisplay() || QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X11 display (run under scripts/with-test-env.sh)");
    }

    void cleanup()
    {
        // A case that failed mid-session would otherwise leave a restore owed. Finishing and then
        // waiting for idle keeps it from reaching the next case's clipboard.
        TextInjector::finishIncrementalSession();
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), 10000);
    }

    void piecesThenTheRestLandAndTheClipboardComesBack()
    {
        TargetWindow target;
        QVERIFY(target.start({ QStringLiteral("--class"), QStringLiteral("Notes") }));
        const QByteArray png = pngBytes();
        // The explicit size of 10 keeps the leading zero byte and the trailing byte. Without it
        // the constructor would stop at the first NUL.
        const QByteArray custom("\x00\x01talvona\xff", 10);
        const QStringList formats { QStringLiteral("text/plain"), QStringLiteral("image/png"),
            QStringLiteral("application/x-talvona-test") };
        // Three formats, one of them raw binary, so the restore has to bring back every format and
        // not just text.
        target.setClipboard(
            { { formats[0], QStringLiteral("прежний буфер").toUtf8() }, { formats[1], png }, { formats[2], custom } });

        TextInjector::startIncrementalSession();
        TextInjector::pasteIncremental(QStringLiteral("Привет, "));
        TextInjector::pasteIncremental(QStringLiteral("как "));
        // Waiting here proves the first two pieces landed before the next two are queued back to
        // back.
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("Привет, как "), 10000);
        // Pieces arriving back to back must not overtake each other.
        TextInjector::pasteIncremental(QStringLiteral("дела"));
        TextInjector::pasteIncremental(QStringLiteral("?"));
        // Finishing right after queueing the last piece means the restore has to wait until "?"
        // has been pasted.
        TextInjector::finishIncrementalSession();
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("Привет, как дела?"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), 10000);

        // Values come back in the order of formats, so indices 0 to 2 match the three formats set
        // above.
        const QList<QByteArray> back = target.clipboard(formats);
        QCOMPARE(QString::fromUtf8(back.value(0)), QStringLiteral("прежний буфер"));
        QCOMPARE(back.value(1), png);
        QCOMPARE(back.value(2), custom);
        // One ctrl+v per piece: four pieces give four chords, and none is sent for the restore.
        QCOMPARE(target.chords(), QStringList(4, QStringLiteral("ctrl+v")));
    }

    // Another program took the clipboard after our last X event: the next
    // paste must still put our text there, not paste the other program's.
    void pasteAfterAnotherProgramCopied()
    {
        TargetWindow target;
        QVERIFY(target.start());
        // Three rounds, so each round's restore of "other-…" has to finish before the next round
        // sets the clipboard. A late restore would show up as the wrong text.
        for (const QString &word : { QStringLiteral("один"), QStringLiteral("два"), QStringLiteral("три") }) {
            target.setClipboard({ { QStringLiteral("text/plain"), "other-" + word.toUtf8() } });
            target.clear();
            TextInjector::paste(word);
            QTRY_COMPARE_WITH_TIMEOUT(target.text(), word, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), 10000);
            // Asked again while the target has not yet seen the restored owner.
            QTRY_COMPARE_WITH_TIMEOUT(
                target.clipboard({ QStringLiteral("text/plain") }).value(0), "other-" + word.toUtf8(), 5000);
        }
    }

    void whatTheUserCopiesDuringASessionStays()
    {
        TargetWindow target;
        QVERIFY(target.start());
        target.setClipboard({ { QStringLiteral("text/plain"), "before" } });
        TextInjector::startIncrementalSession();
        TextInjector::pasteIncremental(QStringLiteral("кусок"));
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("кусок"), 10000);
        // The target's copy mid-session replaces the clipboard TextInjector took. Finishing has to
        // notice the change and leave the copy in place.
        target.setClipboard({ { QStringLiteral("text/plain"), "copied meanwhile" } });
        TextInjector::finishIncrementalSession();
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), 10000);
        // Reading "before" here would mean the restore overwrote the copy made during the session.
        QCOMPARE(target.clipboard({ QStringLiteral("text/plain") }).value(0), QByteArray("copied meanwhile"));
    }

    // An image editor's 4K picture on the clipboard: its owner encodes it on
    // request, in every format a reader asks for. The paste must neither
    // freeze this program while the picture is saved nor lose it.
    void largeImageComesBackWithoutStallingThePaste()
    {
        TargetWindow target;
        QVERIFY(target.start());
        // The target now owns a 3840×2160 image that it encodes only when a reader asks, so saving
        // the clipboard for the restore is slow.
        QCOMPARE(target.request("setimage 3840 2160"), QByteArray("OK"));

        QElapsedTimer clock;
        // Both values are in milliseconds since clock started. The timer lambda below writes them,
        // and they are read after the timer stops.
        qint64 lastBeat = 0, longestStall = 0;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        // The 2 ms precise timer fires late while this thread's event loop is blocked. Each gap
        // between two timeouts is kept when it is the largest so far.
        connect(&beat, &QTimer::timeout, this, [&] {
            longestStall = qMax(longestStall, clock.elapsed() - lastBeat);
            lastBeat = clock.elapsed();
        });
        clock.start();
        beat.start(2);
        TextInjector::paste(QStringLiteral("подпись"));
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("подпись"), 10000);
        const qint64 landed = clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), 10000);
        beat.stop();
        qInfo("text landed after %lld ms; longest stall of this thread %lld ms", landed, longestStall);
        // Limits: no gap of 150 ms or more, and the text in the field within 2 s of the paste
        // call.
        QVERIFY2(longestStall < 150, qPrintable(QStringLiteral("stalled %1 ms").arg(longestStall)));
        QVERIFY2(landed < 2000, qPrintable(QStringLiteral("landed after %1 ms").arg(landed)));

        // The picture itself is back, pixel for pixel.
        const int x = 1234, y = 987;
        // Worked for x=1234, y=987: 1234*255/3839 = 81, 987*255/2159 = 116, and (176 ^ 197) & 255
        // = 117. qRgb gives 0xff517475, and the mask drops alpha to 0x517475, which
        // QByteArray::number(…, 16) writes as "517475".
        const QRgb expected = qRgb(x * 255 / 3839, y * 255 / 2159, ((x / 7) ^ (y / 5)) & 255) & 0xffffff;
        // Asked again while the target may not have seen the restore's ownership
        // notice yet (it then asks with an older time, which is refused).
        QTRY_COMPARE_WITH_TIMEOUT(
            target.request("getimage 1234 987"), "IMAGE 3840 2160 " + QByteArray::number(expected, 16), 10000);
    }

    // A save made ahead is used only while the clipboard is still the copy it
    // was read from. Programs keep one window for all their copies, so a new
    // copy by the same program must count as a change too.
    void aSavedClipboardKnowsWhenItIsStale()
    {
        TargetWindow target;
        QVERIFY(target.start());
        QtClipboard clipboard;
        // Waits for snapshotAsync's callback. On timeout the failure is recorded and an empty
        // Snapshot is returned.
        const auto save = [&] {
            std::optional<Clipboard::Snapshot> got;
            clipboard.snapshotAsync([&](Clipboard::Snapshot now) { got = std::move(now); });
            // QTRY_VERIFY returns from the enclosing function on failure. It therefore sits in a
            // void lambda rather than in the lambda that returns a Snapshot.
            [&] { QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10000); }();
            return got.value_or(Clipboard::Snapshot {});
        };
        // Empty: it still stands; otherwise the clipboard read again.
        const auto check = [&](const Clipboard::Snapshot &earlier) {
            // The outer optional tells whether the callback ran at all. The inner one is its
            // answer, empty when the earlier snapshot still stands.
            std::optional<std::optional<Clipboard::Snapshot>> got;
            clipboard.snapshotIfChangedAsync(earlier, [&](std::optional<Clipboard::Snapshot> now) { got = now; });
            [&] { QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10000); }();
            return got.value_or(std::nullopt);
        };
        // Returns the text of the first text/plain format, or an empty string when there is none.
        const auto text = [](const Clipboard::Snapshot &snap) {
            for (const auto &[format, bytes] : snap.formats) {
                if (format == QLatin1String("text/plain"))
                    return QString::fromUtf8(bytes);
            }
            return QString();
        };

        target.setClipboard({ { QStringLiteral("text/plain"), QStringLiteral("первый").toUtf8() } });
        // Waits until this process sees it no longer owns the clipboard, so the save reads the
        // target's copy rather than one of our own.
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        const Clipboard::Snapshot first = save();
        QCOMPARE(text(first), QStringLiteral("первый"));
        // The save has to record an owner for the target's copy.
        QVERIFY(!first.owner.isEmpty());
        // Nothing has changed since the save, so the check answers empty.
        QVERIFY(!check(first));

        // Same target, same window, new copy: the check still has to see a change and read the
        // clipboard again.
        target.setClipboard({ { QStringLiteral("text/plain"), QStringLiteral("второй").toUtf8() } });
        const auto second = check(first);
        QVERIFY(second);
        QCOMPARE(text(*second), QStringLiteral("второй"));
        QVERIFY(!check(*second));

        // Our own text, then another program's copy.
        clipboard.setText(QStringLiteral("наш"));
        const Clipboard::Snapshot ours = save();
        QCOMPARE(text(ours), QStringLiteral("наш"));
        QVERIFY(!check(ours));
        target.setClipboard({ { QStringLiteral("text/plain"), QStringLiteral("третий").toUtf8() } });
        // Waits until our ownership has passed to the target's copy before checking.
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        const auto third = check(ours);
        QVERIFY(third);
        QCOMPARE(text(*third), QStringLiteral("третий"));

        // The clipboard emptied by its owner.
        QCOMPARE(target.request("quit"), QByteArray());
        // Polled because the owner's exit reaches this process a little later. The check has to
        // report a change to an empty snapshot, not "unchanged".
        const auto gone = [&] {
            const auto now = check(*third);
            return now && now->isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(gone(), 10000);
    }

    // --terminal makes the target act as a terminal, and the expected chord follows the class
    // given with it.
    void chordFollowsTheWindowClass_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("chord");
        QTest::newRow("terminal") << QStringList { "--class", "XTerm", "--terminal" } << "ctrl+shift+v";
        QTest::newRow("gnome terminal") << QStringList { "--class", "Gnome-terminal", "--terminal" } << "ctrl+shift+v";
        QTest::newRow("editor") << QStringList { "--class", "Gedit" } << "ctrl+v";
    }

    void chordFollowsTheWindowClass()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, chord);
        TargetWindow target;
        QVERIFY(target.start(arguments));
        TextInjector::paste(QStringLiteral("ls -la"));
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("ls -la"), 10000);
        // Exactly one chord, and it is the one the window class calls for.
        QCOMPARE(target.chords(), QStringList { chord });
    }

    void russianLayoutStillPastes_data()
    {
        QTest::addColumn<QString>("layouts");
        QTest::addColumn<int>("group");
        // "us,ru" with group 1 and "ru,us" with group 0 both make Russian the active group, so the
        // order of layouts does not matter.
        QTest::newRow("us,ru with ru active") << "us,ru" << 1;
        QTest::newRow("ru,us with ru active") << "ru,us" << 0;
    }

    void russianLayoutStillPastes()
    {
        QFETCH(QString, layouts);
        QFETCH(int, group);
        QVERIFY(runSetxkbmap(
            { QStringLiteral("-layout"), layouts, QStringLiteral("-option"), QStringLiteral("grp:alt_shift_toggle") }));
        // Runs on every exit from the case, QVERIFY failures included, and puts back the us
        // layout. The empty -option argument clears the Alt+Shift toggle.
        const auto restoreLayout = qScopeGuard([] {
            runSetxkbmap({ QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-option"), QString() });
        });
        TargetWindow target;
        QVERIFY(target.start());
        // Locks the group on the application's display. XSync makes the server apply it before
        // activeGroup is polled.
        XkbLockGroup(X11WindowInfo::display(), XkbUseCoreKbd, group);
        XSync(X11WindowInfo::display(), False);
        QTRY_COMPARE(activeGroup(), group);

        // With Russian text and a Russian active group, the chord still has to come out as ctrl+v,
        // and the check below shows the group was not switched to get there.
        TextInjector::paste(QStringLiteral("съешь же ещё"));
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("съешь же ещё"), 10000);
        QCOMPARE(target.chords(), QStringList { QStringLiteral("ctrl+v") });
        // The user's layout is left as it was.
        QCOMPARE(activeGroup(), group);
    }

    void keystrokeWaitsForAHeldShift()
    {
        TargetWindow target;
        QVERIFY(target.start());
        // A second connection to the X server, separate from the one TextInjector uses, holds
        // Shift down through XTest.
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        // Closes that connection on any exit from the case.
        const auto closeDisplay = qScopeGuard([dpy] { XCloseDisplay(dpy); });
        const unsigned int shift = XKeysymToKeycode(dpy, XK_Shift_L);
        // Presses Shift. XSync makes the server see it down before paste is called.
        XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
        XSync(dpy, False);

        TextInjector::paste(QStringLiteral("tail"));
        // Holding Shift for 300 ms must not let the paste out.
        QTest::qWait(300);
        QCOMPARE(target.text(), QString());

        // Releasing Shift lets the waiting paste go out as a plain ctrl+v.
        XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
        XSync(dpy, False);
        QTRY_COMPARE_WITH_TIMEOUT(target.text(), QStringLiteral("tail"), 10000);
        QCOMPARE(target.chords(), QStringList { QStringLiteral("ctrl+v") });
    }

    void frontmostNamesTheFocusedApplication_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QByteArray>("desktopEntry");
        QTest::addColumn<QString>("name");
        // With no desktop entry, the name falls back to the executable of the focused window. With
        // one, its localized Name for the locale set below is used. The Name under [Desktop Action
        // New] must be ignored.
        QTest::newRow("no desktop entry: the executable") << "Scratchpad" << QByteArray() << "paste_target_window";
        QTest::newRow("entry declaring the class")
            << "TalvonaProbe"
            << QByteArray("[Desktop Entry]\nType=Application\nName=Probe\nName[ru]=Проба\nStartupWMClass=TalvonaProbe\n"
                          "[Desktop Action New]\nName=Wrong\n")
            << "Проба";
    }

    void frontmostNamesTheFocusedApplication()
    {
        QFETCH(QString, className);
        QFETCH(QByteArray, desktopEntry);
        QFETCH(QString, name);
        // The desktop entry is written only for rows that have one. The QFile closes at the end of
        // the block, before the target starts.
        const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        if (!desktopEntry.isEmpty()) {
            QVERIFY(QDir().mkpath(apps));
            QFile file(apps + QStringLiteral("/talvona-probe-app.desktop"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(desktopEntry);
        }
        // Makes Russian the default locale, so Name[ru] is the name expected.
        QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
        TargetWindow target;
        QVERIFY(target.start({ QStringLiteral("--class"), className }));
        EwmhFocusedApp app;
        // Polled until the target's window has the focus; bundleId carries the window class.
        QTRY_COMPARE_WITH_TIMEOUT(app.frontmost().bundleId, std::optional<QString>(className), 10000);
        QCOMPARE(app.frontmost().name, std::optional<QString>(name));
    }
};

TALVONA_TEST_MAIN(PasteX11Test)
#include "PasteX11Test.moc"
