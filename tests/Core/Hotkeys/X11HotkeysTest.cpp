#include "Core/Hotkeys/HotkeyMonitor.h"
#include "Core/Hotkeys/HotkeyRecorder.h"
#include "Platform/Input/KeyEventSource.h"
#include "Platform/Input/SyntheticKeyGuard.h"
#include "Platform/Input/X11KeyEventSource.h"
#include "Platform/Input/XTestKeySynthesizer.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"
#include "XTestKeys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

#include <memory>

namespace {

constexpr int kTimeout = 10000;

// Counts one monitor's callbacks.
struct Counter
{
    explicit Counter(HotkeyMonitor &monitor)
    {
        monitor.onPress = [this] { ++presses; };
        monitor.onRelease = [this] { ++releases; };
    }
    int presses = 0;
    int releases = 0;
};

// The keys a widget was given.
class KeyLog : public QObject
{
public:
    explicit KeyLog(QWidget *widget) { widget->installEventFilter(this); }
    QList<int> keys;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent *>(event)->key();
        return false;
    }
};

void setCustom(const QString &prefix, int keyCode, int mask)
{
    auto &s = AppSettings::shared();
    const QString base = prefix.isEmpty() ? QStringLiteral("hotkey") : prefix + QStringLiteral("Hotkey");
    QVERIFY(s.setProperty((base + QStringLiteral("CustomKeyCode")).toUtf8().constData(), keyCode));
    QVERIFY(s.setProperty((base + QStringLiteral("CustomMask")).toUtf8().constData(), mask));
    QVERIFY(s.setProperty(base.toUtf8().constData(), QStringLiteral("custom")));
}

} // namespace

// Runs in a private X session whose keyboard is XTest: the test's keys come
// from another XTest client, as another program's injected keys would, and
// count as the user's; only what is sent under the SyntheticKeyGuard is ours.
class X11HotkeysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!testsupport::haveDisplay())
            QSKIP("needs an X display (run under scripts/with-test-env.sh)");
        // The program's own source, as it ships: no setting of it lets the
        // test's keys through that would not let another program's through.
        KeyEventSource::install(std::make_unique<X11KeyEventSource>());
        QVERIFY(KeyEventSource::shared().start());
        m_keys = std::make_unique<XTestKeys>();
        QVERIFY(m_keys->isOpen());
        // Focus set before the window manager takes over would be lost.
        QTRY_VERIFY_WITH_TIMEOUT(m_keys->windowManagerRunning(), 20000);

        m_edit = std::make_unique<QLineEdit>();
        m_edit->setWindowTitle(QStringLiteral("hotkey target"));
        m_edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_edit.get(), 20000));
        m_edit->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_edit.get(), 20000));
        m_edit->setFocus();
    }

    void init()
    {
        UserDefaults::store().clear();
        UserDefaults::sync();
        m_edit->clear();
        QVERIFY(m_edit->isActiveWindow());
    }

    void cleanup()
    {
        if (m_keys) {
            m_keys->releaseAll();
            m_keys->clearLocks();
            // Whatever the server still has for us belongs to this test.
            static_cast<X11KeyEventSource &>(KeyEventSource::shared()).settle();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
    }

    // The three monitors on one source, each on its own side key.
    void sideKeysDriveTheThreeMonitors()
    {
        AppSettings::shared().setHotkey(QStringLiteral("fn"));
        AppSettings::shared().setDictaphoneHotkey(QStringLiteral("ralt"));
        AppSettings::shared().setInPersonHotkey(QStringLiteral("rcmd"));
        HotkeyMonitor dictation;
        HotkeyMonitor voiceNote(QStringLiteral("dictaphone"));
        HotkeyMonitor inPerson(QStringLiteral("inPerson"));
        Counter d(dictation), v(voiceNote), p(inPerson);
        dictation.start();
        voiceNote.start();
        inPerson.start();
        QTRY_VERIFY(dictation.isActive() && voiceNote.isActive() && inPerson.isActive());

        // Left sides first: were they to count, their presses would come
        // before the right side's.
        m_keys->tap("Control_L");
        m_keys->tap("Alt_L");
        m_keys->tap("Super_L");

        m_keys->press("Control_R");
        QTRY_COMPARE_WITH_TIMEOUT(d.presses, 1, kTimeout);
        QVERIFY(dictation.isHotkeyDown());
        m_keys->press("Shift_L");
        m_keys->release("Control_R");
        QTRY_COMPARE_WITH_TIMEOUT(d.releases, 1, kTimeout);
        m_keys->release("Shift_L");

        m_keys->press("Alt_R");
        QTRY_COMPARE_WITH_TIMEOUT(v.presses, 1, kTimeout);
        m_keys->release("Alt_R");
        QTRY_COMPARE_WITH_TIMEOUT(v.releases, 1, kTimeout);

        m_keys->press("Super_R");
        QTRY_COMPARE_WITH_TIMEOUT(p.presses, 1, kTimeout);
        m_keys->release("Super_R");
        QTRY_COMPARE_WITH_TIMEOUT(p.releases, 1, kTimeout);

        QCOMPARE(d.presses, 1);
        QCOMPARE(v.presses, 1);
        QCOMPARE(p.presses, 1);
    }

    // A matched chord never reaches the focused window, fires once however
    // long it is held, under any lock state; other keys still get through.
    void chordIsSwallowedAndFiresOncePerPress_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::newRow("no lock") << QByteArray();
        QTest::newRow("Num Lock on") << QByteArray("Num_Lock");
        QTest::newRow("Caps Lock on") << QByteArray("Caps_Lock");
    }

    void chordIsSwallowedAndFiresOncePerPress()
    {
        QFETCH(QByteArray, lock);
        setCustom(QStringLiteral("inPerson"), 40, 0x60000);
        HotkeyMonitor monitor(QStringLiteral("inPerson"));
        Counter c(monitor);
        monitor.start();
        KeyLog log(m_edit.get());
        if (!lock.isEmpty())
            m_keys->tap(lock.constData());

        for (int round = 1; round <= 2; ++round) {
            m_keys->press("Control_L");
            m_keys->press("Shift_L");
            m_keys->press("k");
            QTRY_COMPARE_WITH_TIMEOUT(c.presses, round, kTimeout);
            // Held: the server sees further presses of the same key.
            m_keys->press("k");
            m_keys->press("k");
            m_keys->release("k");
            QTRY_COMPARE_WITH_TIMEOUT(c.releases, round, kTimeout);
            m_keys->release("Shift_L");
            m_keys->release("Control_L");
        }

        // An unmatched chord and a plain key arrive; by then any K would have.
        m_keys->press("Control_L");
        m_keys->press("Shift_L");
        m_keys->tap("j");
        m_keys->release("Shift_L");
        m_keys->release("Control_L");
        QTRY_VERIFY_WITH_TIMEOUT(log.keys.contains(Qt::Key_J), kTimeout);
        QCOMPARE(log.keys.count(Qt::Key_K), 0);
        m_keys->tap("k");
        QTRY_COMPARE_WITH_TIMEOUT(m_edit->text().toLower(), QStringLiteral("k"), kTimeout);
        QCOMPARE(c.presses, 2);
        QCOMPARE(c.releases, 2);
    }

    // Written behind the settings store's back, a new choice counts from
    // the next key event, chord grab included.
    void storedChoiceTakesEffectAtTheNextKeyEvent()
    {
        UserDefaults::setValue(QStringLiteral("hotkey"), QStringLiteral("ralt"));
        HotkeyMonitor monitor;
        Counter c(monitor);
        monitor.start();
        m_keys->tap("Alt_R");
        QTRY_COMPARE_WITH_TIMEOUT(c.releases, 1, kTimeout);

        UserDefaults::setValue(QStringLiteral("hotkey"), QStringLiteral("rcmd"));
        m_keys->tap("Alt_R");
        m_keys->tap("Super_R");
        QTRY_COMPARE_WITH_TIMEOUT(c.releases, 2, kTimeout);
        QCOMPARE(c.presses, 2);

        UserDefaults::setValue(QStringLiteral("hotkeyCustomKeyCode"), 40);
        UserDefaults::setValue(QStringLiteral("hotkeyCustomMask"), 0x60000);
        UserDefaults::setValue(QStringLiteral("hotkey"), QStringLiteral("custom"));
        KeyLog log(m_edit.get());
        QSignalSpy seen(&KeyEventSource::shared(), &KeyEventSource::keyEvent);
        m_keys->press("Control_L");
        // The grab moves when the monitor reads that event; keys the server
        // handled before then could not be kept from the window.
        QVERIFY(seen.wait(kTimeout));
        m_keys->press("Shift_L");
        m_keys->tap("k");
        m_keys->tap("j");
        m_keys->release("Shift_L");
        m_keys->release("Control_L");
        QTRY_COMPARE_WITH_TIMEOUT(c.releases, 3, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(log.keys.contains(Qt::Key_J), kTimeout);
        QVERIFY(!log.keys.contains(Qt::Key_K));
    }

    // The paste's own Control+V: ignored by a Control binding and by a
    // Control+V chord; the same keys from elsewhere do count.
    void ourSyntheticPasteNeverTriggers()
    {
        setCustom(QString(), -1, 0x1); // left Control alone
        setCustom(QStringLiteral("inPerson"), 9, 0x40000); // Control+V
        HotkeyMonitor control;
        HotkeyMonitor chord(QStringLiteral("inPerson"));
        Counter c(control), v(chord);
        control.start();
        chord.start();

        // The program's own paste keystroke.
        XTestKeySynthesizer paster;
        QCOMPARE(paster.unavailableReason(), QString());
        paster.sendPaste();
        // Anything else wrapped in the guard counts as ours too.
        {
            SyntheticKeyGuard::Scope ours;
            m_keys->press("Control_L");
            m_keys->tap("v");
            m_keys->release("Control_L");
        }
        // Not ours: a marker that must be the first thing counted.
        m_keys->tap("Control_L");
        QTRY_COMPARE_WITH_TIMEOUT(c.releases, 1, kTimeout);
        QCOMPARE(c.presses, 1);
        QCOMPARE(v.presses, 0);

        m_keys->press("Control_L");
        m_keys->tap("v");
        m_keys->release("Control_L");
        QTRY_COMPARE_WITH_TIMEOUT(v.releases, 1, kTimeout);
        QCOMPARE(v.presses, 1);
    }

    // A second source on its own connection: the guard settles every source
    // before it drops, so the paste's keys are never read after it and taken
    // for the user's, while another client's identical keys always count.
    void guardCoversEverySource()
    {
        X11KeyEventSource second;
        QVERIFY(second.start());
        setCustom(QString(), -1, 0x1); // left Control alone
        HotkeyMonitor onSecond(QString(), &second);
        Counter c(onSecond);
        onSecond.start();
        QTRY_VERIFY(onSecond.isActive());

        XTestKeySynthesizer paster;
        paster.sendPaste();
        paster.sendPaste();
        m_keys->tap("Control_L");
        QTRY_COMPARE_WITH_TIMEOUT(c.releases, 1, kTimeout);
        second.settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(c.presses, 1);
        QVERIFY(!SyntheticKeyGuard::active());
    }

    // A chord another program holds in some state is still heard there,
    // only not kept from that program.
    void chordHeldElsewhereIsOnlyListenedTo()
    {
        m_keys->grabAsOtherProgram("l", { XTestKeys::kControlMask | XTestKeys::kShiftMask });
        QTest::ignoreMessage(QtInfoMsg,
            "[Talvona] HotkeyMonitor: another program holds this chord; it also reaches the "
            "focused window");
        setCustom(QStringLiteral("dictaphone"), 37, 0x60000);
        HotkeyMonitor monitor(QStringLiteral("dictaphone"));
        Counter c(monitor);
        monitor.start();
        m_keys->press("Control_L");
        m_keys->press("Shift_L");
        m_keys->tap("l");
        m_keys->release("Shift_L");
        m_keys->release("Control_L");
        QTRY_COMPARE_WITH_TIMEOUT(c.releases, 1, kTimeout);
        QCOMPARE(c.presses, 1);
        m_keys->ungrabAsOtherProgram("l");
    }

    // Keys are found by their Latin letter, in whichever group it is, and
    // grabbed where the current keymap puts them.
    void chordFollowsTheKeyboardLayout_data()
    {
        QTest::addColumn<QStringList>("setxkbmap");
        QTest::newRow("Russian first, US second") << QStringList({ "-layout", "ru,us" });
        QTest::newRow("Dvorak moves K") << QStringList({ "-layout", "us", "-variant", "dvorak" });
    }

    void chordFollowsTheKeyboardLayout()
    {
        QFETCH(QStringList, setxkbmap);
        if (QProcess::execute(QStringLiteral("setxkbmap"), setxkbmap) != 0)
            QSKIP("setxkbmap cannot change the layout here");
        const auto restore = qScopeGuard([] {
            QProcess::execute(QStringLiteral("setxkbmap"), { QStringLiteral("-layout"), QStringLiteral("us") });
            static_cast<X11KeyEventSource &>(KeyEventSource::shared()).settle();
        });
        static_cast<X11KeyEventSource &>(KeyEventSource::shared()).settle();
        // A connection opened now knows the new keymap.
        XTestKeys keys;

        setCustom(QString(), 40, 0x60000);
        HotkeyMonitor monitor;
        Counter c(monitor);
        monitor.start();
        KeyLog log(m_edit.get());
        keys.press("Control_L");
        keys.press("Shift_L");
        keys.tap("k");
        keys.release("Shift_L");
        keys.release("Control_L");
        keys.tap("Escape");
        QTRY_COMPARE_WITH_TIMEOUT(c.releases, 1, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(log.keys.contains(Qt::Key_Escape), kTimeout);
        QCOMPARE(c.presses, 1);
        const QList<int> expected = { Qt::Key_Control, Qt::Key_Shift, Qt::Key_Escape };
        QCOMPARE(log.keys, expected);
    }

    void captureFromRealKeys()
    {
        HotkeyRecorder recorder;
        KeyLog log(m_edit.get());
        QList<CapturedHotkey> results;
        recorder.start([&](const CapturedHotkey &h) { results << h; });
        m_keys->press("Control_L");
        m_keys->press("Shift_L");
        m_keys->tap("k");
        m_keys->release("Shift_L");
        m_keys->release("Control_L");
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, kTimeout);
        QCOMPARE(results[0], (CapturedHotkey { 40, 0x60000, QStringLiteral("Ctrl+⇧ K") }));

        recorder.start([&](const CapturedHotkey &h) { results << h; });
        m_keys->tap("Alt_R");
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 2, kTimeout);
        QCOMPARE(results[1], (CapturedHotkey { -1, 0x40, QStringLiteral("Right Alt") }));

        recorder.start([&](const CapturedHotkey &h) { results << h; });
        m_keys->tap("Control_R");
        QTRY_COMPARE_WITH_TIMEOUT(results.size(), 3, kTimeout);
        QCOMPARE(results[2], (CapturedHotkey { -1, 0x802000, QStringLiteral("Right Ctrl") }));

        // The captured keys never reached the widget; typing does again.
        m_keys->tap("j");
        QTRY_VERIFY_WITH_TIMEOUT(log.keys.contains(Qt::Key_J), kTimeout);
        QVERIFY(!log.keys.contains(Qt::Key_K));
    }

    void noDisplayMeansNoTap()
    {
        X11KeyEventSource::Options options;
        options.displayName = ":9876";
        X11KeyEventSource nowhere(options);
        HotkeyMonitor monitor(QString(), &nowhere);
        QTest::ignoreMessage(QtInfoMsg, "[Talvona] HotkeyMonitor.start: opening the X11 key event source (XInput 2)");
        QTest::ignoreMessage(
            QtWarningMsg, "[Talvona] HotkeyMonitor: no X11 key events — no X display, or the server lacks XInput 2?");
        QTest::ignoreMessage(QtWarningMsg, "[Talvona] HotkeyMonitor: no X display");
        monitor.start();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QVERIFY(!monitor.isActive());
        QVERIFY(!nowhere.isListening());
    }

    void cleanupTestCase()
    {
        m_edit.reset();
        m_keys.reset();
    }

private:
    std::unique_ptr<XTestKeys> m_keys;
    std::unique_ptr<QLineEdit> m_edit;
};

TALVONA_TEST_MAIN(X11HotkeysTest)
#include "X11HotkeysTest.moc"
