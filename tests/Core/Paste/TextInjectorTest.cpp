/*
 * Checks the order of TextInjector's clipboard and keystroke steps against fake clipboards and key
 * synthesizers that log every call into one shared list. init installs fresh fakes before each
 * case, and run() turns step names into TextInjector calls and fake events. Each case then
 * compares the joined log and the final clipboard with what it expects. The table in
 * sequences_data covers save, set, chord and restore across pastes, incremental sessions, copies
 * and saves made ahead. The other cases add time: an owner that answers late, a target that does
 * not read, and modifiers still held.
 */
#include "Core/Paste/TextInjector.h"
#include "FakeClipboard.h"
#include "FakeKeySynthesizer.h"
#include "FakeSlowClipboard.h"
#include "Platform/Input/XTestKeySynthesizer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>

namespace {

// Builds a Snapshot whose formats are the given format and bytes pairs, in order.
Clipboard::Snapshot snap(std::initializer_list<QPair<QString, QByteArray>> formats)
{
    return Clipboard::Snapshot { QList<QPair<QString, QByteArray>>(formats) };
}

// Builds a Snapshot with a single text/plain format holding the text as UTF-8.
Clipboard::Snapshot textSnap(const QString &text) { return snap({ { QStringLiteral("text/plain"), text.toUtf8() } }); }

// Only the bytes' presence matters: the fake describes a non-text snapshot by its format names, as
// "[image/png]".
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

} // namespace

// Needed so Clipboard::Snapshot can be a QTest data column.
Q_DECLARE_METATYPE(Clipboard::Snapshot)

// The paster's order of clipboard and keystroke steps, against fakes.
class TextInjectorTest : public QObject
{
    Q_OBJECT

    QStringList m_log;
    // Non-owning pointers to the fakes installed in init. Ownership goes to install through the
    // unique_ptr handed over.
    FakeClipboard *m_clip = nullptr;
    FakeKeySynthesizer *m_keys = nullptr;

    // The fakes append to m_log in call order, so the joined string interleaves clipboard and key
    // calls, for example "clip:snapshot;clip:set=B;key:ctrl+v".
    QString calls() const { return m_log.join(QLatin1Char(';')); }

    // Steps: "paste:T", "piece:T" (pasteIncremental), "start", "finish",
    // "copy:T", "user:T" (another program copies T), "terminal", "wait:MS",
    // "prepare", "release" (releasePrepared).
    void run(const QStringList &steps)
    {
        for (const QString &step : steps) {
            // Takes everything after the first colon, further colons included. "wait:400" gives
            // "400", "piece:" gives an empty piece, and a step without a colon gives an empty
            // argument.
            const QString arg = step.section(QLatin1Char(':'), 1);
            // The first matching branch wins. An unknown step fails the case, and QFAIL returns
            // from run, so the remaining steps are skipped.
            if (step.startsWith(QLatin1String("paste:")))
                TextInjector::paste(arg);
            else if (step.startsWith(QLatin1String("piece:")))
                TextInjector::pasteIncremental(arg);
            else if (step == QLatin1String("start"))
                TextInjector::startIncrementalSession();
            else if (step == QLatin1String("finish"))
                TextInjector::finishIncrementalSession();
            else if (step.startsWith(QLatin1String("copy:")))
                TextInjector::copyToClipboard(arg);
            else if (step.startsWith(QLatin1String("user:")))
                m_clip->userCopiesText(arg);
            else if (step == QLatin1String("terminal"))
                m_keys->setFocusedTerminal(true);
            else if (step == QLatin1String("prepare"))
                TextInjector::prepare();
            else if (step == QLatin1String("release"))
                TextInjector::releasePrepared();
            else if (step.startsWith(QLatin1String("wait:")))
                QTest::qWait(arg.toInt());
            else
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }

private Q_SLOTS:
    void init()
    {
        m_log.clear();
        // Fresh fakes for each case: the paster asks for them anew at every step.
        auto clip = std::make_unique<FakeClipboard>(&m_log);
        auto keys = std::make_unique<FakeKeySynthesizer>(&m_log);
        m_clip = clip.get();
        m_keys = keys.get();
        // Installing the new fakes replaces whatever the previous case installed, including the
        // slow clipboard.
        Clipboard::install(std::move(clip));
        KeySynthesizer::install(std::move(keys));
    }

    void cleanup()
    {
        // Nothing may be left for the next test.
        TextInjector::finishIncrementalSession();
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), 10000);
    }

    void sequences_data()
    {
        // before is what another program holds at the start, expectedCalls is the full log, and
        // after is describe() of the final contents.
        QTest::addColumn<Clipboard::Snapshot>("before");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expectedCalls");
        QTest::addColumn<QString>("after");

        const QString key = QStringLiteral("key:ctrl+v");
        QTest::newRow("paste puts the text back")
            << textSnap("A") << QStringList { "paste:B" } << "clip:snapshot;clip:set=B;" + key + ";clip:restore=A"
            << "A";
        QTest::newRow("an image survives a paste") << snap({ { "image/png", kPng } }) << QStringList { "paste:B" }
                                                   << "clip:snapshot;clip:set=B;" + key + ";clip:restore=[image/png]"
                                                   << "[image/png]";
        QTest::newRow("text with other formats comes back whole")
            << snap({ { "text/plain", "A" }, { "text/html", "<b>A</b>" }, { "application/x-custom", "\x01\x02" } })
            << QStringList { "paste:B" }
            << "clip:snapshot;clip:set=B;" + key + ";clip:restore=[text/plain+text/html+application/x-custom]"
            << "[text/plain+text/html+application/x-custom]";
        // An empty save is still restored, as "[]", rather than skipped.
        QTest::newRow("an empty clipboard is left empty") << Clipboard::Snapshot {} << QStringList { "paste:B" }
                                                          << "clip:snapshot;clip:set=B;" + key + ";clip:restore=[]"
                                                          << "[]";
        // Saving again while a restore is owed would take our own B for the user's.
        QTest::newRow("overlapping pastes keep the user's clipboard")
            << textSnap("A") << QStringList { "paste:B", "wait:50", "paste:C" }
            << "clip:snapshot;clip:set=B;" + key + ";clip:set=C;" + key + ";clip:restore=A"
            << "A";
        // Only the first piece saves, and only finish restores.
        QTest::newRow("session pastes pieces and restores once")
            << textSnap("A") << QStringList { "start", "piece:B", "piece:C", "finish" }
            << "clip:snapshot;clip:set=B;" + key + ";clip:set=C;" + key + ";clip:restore=A"
            << "A";
        // An empty piece still gets its own set, a chord and its place in the order.
        QTest::newRow("an empty piece is pasted like any other")
            << textSnap("A") << QStringList { "start", "piece:", "finish" }
            << "clip:snapshot;clip:set=;" + key + ";clip:restore=A"
            << "A";
        // Outside a session, pasteIncremental acts as paste, with its own save and restore.
        QTest::newRow("a piece outside a session is a paste")
            << textSnap("A") << QStringList { "piece:B" } << "clip:snapshot;clip:set=B;" + key + ";clip:restore=A"
            << "A";
        // With no session open, finish logs nothing and the clipboard stays A.
        QTest::newRow("finish without a session does nothing") << textSnap("A") << QStringList { "finish" } << ""
                                                               << "A";
        // The second start neither saves again nor restores in between: one snapshot and one
        // restore.
        QTest::newRow("a second start keeps the first save")
            << textSnap("A") << QStringList { "start", "piece:B", "start", "piece:C", "finish" }
            << "clip:snapshot;clip:set=B;" + key + ";clip:set=C;" + key + ";clip:restore=A"
            << "A";
        // The session joins the restore the paste still owes, instead of saving our B as the
        // user's.
        QTest::newRow("a session right after a paste restores the user's clipboard")
            << textSnap("A") << QStringList { "paste:B", "start", "piece:C", "finish" }
            << "clip:snapshot;clip:set=B;" + key + ";clip:set=C;" + key + ";clip:restore=A"
            << "A";
        // The session saves at start, but no piece set the clipboard, so no restore follows.
        QTest::newRow("a session without pieces leaves the clipboard alone")
            << textSnap("A") << QStringList { "start", "finish" } << "clip:snapshot"
            << "A";
        // user:Z is not logged. Once the user has copied, the owed restore is dropped and Z stays.
        QTest::newRow("what the user copies meanwhile stays")
            << textSnap("A") << QStringList { "paste:B", "user:Z" } << "clip:snapshot;clip:set=B;" + key << "Z";
        // A copy takes no save and has no restore; the 250 ms wait shows that none comes later.
        QTest::newRow("a copy stays for good") << textSnap("A") << QStringList { "copy:X", "wait:250" } << "clip:set=X"
                                               << "X";
        // The copy cancels the restore the paste still owed.
        QTest::newRow("a copy after a paste is not overwritten")
            << textSnap("A") << QStringList { "paste:B", "copy:X" } << "clip:snapshot;clip:set=B;" + key + ";clip:set=X"
            << "X";
        // Saved while the user speaks; the paste only checks that it stands.
        QTest::newRow("a save made ahead is checked, not read again")
            << textSnap("A") << QStringList { "prepare", "start", "piece:B", "finish" }
            << "clip:snapshot;clip:check;clip:set=B;" + key + ";clip:restore=A"
            << "A";
        // The check sees that Z replaced the saved image. The clipboard is read again, and Z is
        // what comes back.
        QTest::newRow("a copy after the save made ahead is what comes back")
            << snap({ { "image/png", kPng } }) << QStringList { "prepare", "user:Z", "paste:B" }
            << "clip:snapshot;clip:check;clip:snapshot;clip:set=B;" + key + ";clip:restore=Z"
            << "Z";
        // release drops the save without a restore or any other call.
        QTest::newRow("a save made ahead and released touches nothing")
            << textSnap("A") << QStringList { "prepare", "release" } << "clip:snapshot"
            << "A";
        // The paste already used the save, so release adds no call.
        QTest::newRow("a release after the paste used the save changes nothing")
            << textSnap("A") << QStringList { "prepare", "paste:B", "release" }
            << "clip:snapshot;clip:check;clip:set=B;" + key + ";clip:restore=A"
            << "A";
        // Our copy X makes the save stale, so the paste saves again and restores X.
        QTest::newRow("a copy drops the save made ahead")
            << textSnap("A") << QStringList { "prepare", "copy:X", "paste:B" }
            << "clip:snapshot;clip:set=X;clip:snapshot;clip:set=B;" + key + ";clip:restore=X"
            << "X";
        // Saving while our text is out would take it for the user's.
        QTest::newRow("prepared while a restore is owed: saved once it is back")
            << textSnap("A") << QStringList { "paste:B", "prepare", "wait:400", "paste:C" }
            << "clip:snapshot;clip:set=B;" + key + ";clip:restore=A;clip:snapshot;clip:check;clip:set=C;" + key
                + ";clip:restore=A"
            << "A";
        // The session starts while B's restore is still owed. The prepared save is never taken,
        // and the session ends with that one restore.
        QTest::newRow("prepared while a restore is owed, then a session")
            << textSnap("A") << QStringList { "paste:B", "prepare", "start", "piece:C", "finish" }
            << "clip:snapshot;clip:set=B;" + key + ";clip:set=C;" + key + ";clip:restore=A"
            << "A";
        // Released before the owed restore ran, the deferred save is never taken. The 400 ms wait
        // leaves time for that restore.
        QTest::newRow("prepared while a restore is owed, then released")
            << textSnap("A") << QStringList { "paste:B", "prepare", "release", "wait:400" }
            << "clip:snapshot;clip:set=B;" + key + ";clip:restore=A"
            << "A";
        // The fake's terminal flag switches the chord to control+shift+v.
        QTest::newRow("terminals get control+shift+v") << textSnap("A") << QStringList { "terminal", "paste:B" }
                                                       << "clip:snapshot;clip:set=B;key:ctrl+shift+v;clip:restore=A"
                                                       << "A";
    }

    void sequences()
    {
        QFETCH(Clipboard::Snapshot, before);
        QFETCH(QStringList, steps);
        QFETCH(QString, expectedCalls);
        QFETCH(QString, after);

        // Seeds the clipboard as if another program had copied it. This is not logged, which is
        // why each expected log starts with the paster's own calls.
        m_clip->userCopies(before);
        run(steps);
        // Waits out any pending restore before comparing the log.
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), 10000);
        QCOMPARE(calls(), expectedCalls);
        QCOMPARE(FakeClipboard::describe(m_clip->contents()), after);
    }

    // While the user's clipboard is still being read from its owner, nothing
    // may touch the clipboard: taking it would end the owner's offer.
    void aSlowOwnerIsWaitedForWithoutBlocking_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expectedCalls");
        const QString key = QStringLiteral("key:ctrl+v");
        QTest::newRow("paste") << QStringList { "paste:B" } << "clip:snapshot;clip:set=B;" + key + ";clip:restore=A";
        QTest::newRow("session with pieces") << QStringList { "start", "piece:B", "piece:C",
            "finish" } << "clip:snapshot;clip:set=B;" + key + ";clip:set=C;" + key + ";clip:restore=A";
        // Finished before the read is answered: the save completes, but nothing is set or
        // restored.
        QTest::newRow("session closed before the answer") << QStringList { "start", "finish" } << "clip:snapshot";
        // The copy is queued behind the unanswered read. It runs only after it and cancels the
        // session's restore.
        QTest::newRow("copy waits its turn")
            << QStringList { "start", "copy:B", "finish" } << "clip:snapshot;clip:set=B";
        // prepare's read is still unanswered when the paste comes. The paste waits for it and then
        // only checks it.
        QTest::newRow("a paste right after the save made ahead began")
            << QStringList { "prepare", "paste:B" } << "clip:snapshot;clip:check;clip:set=B;" + key + ";clip:restore=A";
    }

    void aSlowOwnerIsWaitedForWithoutBlocking()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, expectedCalls);
        // Replaces the fake from init, with ownership handed over through the unique_ptr. m_clip
        // is pointed at it so seeding and user: steps reach it.
        auto *slow = new FakeSlowClipboard(&m_log);
        Clipboard::install(std::unique_ptr<Clipboard>(slow));
        m_clip = slow;
        m_clip->userCopiesText(QStringLiteral("A"));

        run(steps);
        // Twice the restore delay passes with the read unanswered. No call has been logged yet,
        // exactly one read is outstanding, and the injector is not idle.
        QTest::qWait(2 * TextInjector::restoreDelayMs);
        QCOMPARE(calls(), QString());
        QCOMPARE(slow->waiting(), 1);
        QVERIFY(!TextInjector::isIdle());

        // Answering lets every queued step run, in the order given.
        slow->answer();
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), 10000);
        QCOMPARE(calls(), expectedCalls);
    }

    void pasteIsImmediateAndRestoreNeverEarly()
    {
        m_clip->userCopiesText(QStringLiteral("A"));
        QElapsedTimer clock;
        clock.start();
        TextInjector::paste(QStringLiteral("B"));
        // The keystroke goes out at once, with our text on the clipboard.
        QCOMPARE(calls(), QStringLiteral("clip:snapshot;clip:set=B;key:ctrl+v"));
        QTRY_COMPARE_WITH_TIMEOUT(m_clip->text(), QStringLiteral("A"), 10000);
        // The restore comes no earlier than restoreDelayMs after paste was called.
        QVERIFY2(clock.elapsed() >= TextInjector::restoreDelayMs, qPrintable(QString::number(clock.elapsed())));
    }

    // X11 hands text over only when the target asks: neither the next piece
    // nor the restore may replace it before that.
    void slowTargetIsWaitedFor()
    {
        m_clip->userCopiesText(QStringLiteral("A"));
        // The fake target stops reading, so each read has to be simulated.
        m_clip->setTargetReads(false);
        TextInjector::startIncrementalSession();
        TextInjector::pasteIncremental(QStringLiteral("B"));
        TextInjector::pasteIncremental(QStringLiteral("C"));
        TextInjector::finishIncrementalSession();
        QTest::qWait(100);
        // Only B went out: both C and the restore wait until B has been read.
        QCOMPARE(calls(), QStringLiteral("clip:snapshot;clip:set=B;key:ctrl+v"));

        // The first read lets C replace B.
        m_clip->simulateRead();
        QTRY_COMPARE(calls(), QStringLiteral("clip:snapshot;clip:set=B;key:ctrl+v;clip:set=C;key:ctrl+v"));
        // C is still unread, so even past the restore delay the clipboard keeps C.
        QTest::qWait(TextInjector::restoreDelayMs + 100);
        QCOMPARE(m_clip->text(), QStringLiteral("C"));

        // The second read lets the restore run.
        m_clip->simulateRead();
        QTRY_COMPARE(m_clip->text(), QStringLiteral("A"));
    }

    void targetThatNeverReadsStillGetsTheClipboardBack()
    {
        m_clip->userCopiesText(QStringLiteral("A"));
        m_clip->setTargetReads(false);
        TextInjector::startIncrementalSession();
        TextInjector::pasteIncremental(QStringLiteral("B"));
        TextInjector::pasteIncremental(QStringLiteral("C"));
        TextInjector::finishIncrementalSession();
        // A longer timeout: with no reads at all, the restore still comes, after TextInjector's
        // own wait.
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), 15000);
        QCOMPARE(calls(), QStringLiteral("clip:snapshot;clip:set=B;key:ctrl+v;clip:set=C;key:ctrl+v;clip:restore=A"));
    }

    void keystrokeWaitsForModifiersToBeReleased()
    {
        m_clip->userCopiesText(QStringLiteral("A"));
        // While modifiers are held, neither the chord nor the set happens; the clipboard still
        // holding A shows the set waits too.
        m_keys->setModifiersDown(true);
        TextInjector::paste(QStringLiteral("B"));
        QTest::qWait(150);
        QCOMPARE(m_keys->pasteCount(), 0);
        QCOMPARE(m_clip->text(), QStringLiteral("A"));

        // Releasing the modifiers lets the queued paste out, and its restore follows.
        m_keys->setModifiersDown(false);
        QTRY_COMPARE(m_keys->pasteCount(), 1);
        QTRY_VERIFY(TextInjector::isIdle());
        QCOMPARE(calls(), QStringLiteral("clip:snapshot;clip:set=B;key:ctrl+v;clip:restore=A"));
    }

    void terminalsAreToldByWindowClass_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("xterm") << "xterm"
                               << "XTerm" << true;
        QTest::newRow("gnome terminal") << "gnome-terminal-server"
                                        << "Gnome-terminal" << true;
        QTest::newRow("konsole") << "konsole"
                                 << "konsole" << true;
        QTest::newRow("gnome console") << "kgx"
                                       << "org.gnome.Console" << true;
        QTest::newRow("kitty") << "kitty"
                               << "kitty" << true;
        QTest::newRow("xfce") << "xfce4-terminal"
                              << "Xfce4-terminal" << true;
        // Control+Shift+V does something else in these.
        QTest::newRow("code editor") << "code"
                                     << "Code" << false;
        QTest::newRow("browser") << "Navigator"
                                 << "firefox-esr" << false;
        QTest::newRow("text editor") << "gedit"
                                     << "Gedit" << false;
        // An empty instance and class are not a terminal.
        QTest::newRow("no class") << ""
                                  << "" << false;
    }

    void terminalsAreToldByWindowClass()
    {
        QFETCH(QString, instance);
        QFETCH(QString, className);
        QFETCH(bool, terminal);
        // A static check on the two WM_CLASS strings, with no fakes involved.
        QCOMPARE(XTestKeySynthesizer::isTerminalWindowClass(instance, className), terminal);
    }

    void piecesKeepTheirOrderWhileWaiting()
    {
        // Modifiers are held from the start, so every piece and the later paste queue up.
        m_keys->setModifiersDown(true);
        TextInjector::startIncrementalSession();
        for (const char *piece : { "один ", "два ", "три" })
            TextInjector::pasteIncremental(QString::fromUtf8(piece));
        TextInjector::finishIncrementalSession();
        // This paste comes while the session's restore is owed, so it takes no second save, and a
        // single restore ends the queue.
        TextInjector::paste(QStringLiteral("после"));
        m_keys->setModifiersDown(false);
        QTRY_VERIFY_WITH_TIMEOUT(TextInjector::isIdle(), 10000);
        // Nothing was seeded in this case, so the save is empty and comes back as "[]".
        QCOMPARE(calls(),
            QStringLiteral("clip:snapshot;clip:set=один ;key:ctrl+v;clip:set=два ;key:ctrl+v;clip:set=три;"
                           "key:ctrl+v;clip:set=после;key:ctrl+v;clip:restore=[]"));
    }
};

TALVONA_TEST_MAIN(TextInjectorTest)
#include "TextInjectorTest.moc"
