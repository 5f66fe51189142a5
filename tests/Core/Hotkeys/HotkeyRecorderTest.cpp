/*
 * Drives HotkeyRecorder through a FakeKeyEventSource using short text scripts, and checks what one
 * recording session captures. Each test builds a source and gives it to a recorder together with a
 * predicate that says whether our windows have focus. It then calls start with a callback and
 * plays key-down, repeat, key-up and modifier-flag events. A session ends on the first capture or
 * on a cancel. After that, isRecording is false, the callback has fired at most once and
 * capturedLabel holds the published label. The static label helpers are tested apart from any
 * session.
 */
#include "Core/Hotkeys/HotkeyRecorder.h"
#include "FakeKeyEventSource.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QSignalSpy>

namespace {

// "d40:120000" key-down, "r..." its auto-repeat, "u..." key-up, "f20002" a
// modifier change (hexadecimal flags).
void play(FakeKeyEventSource &source, const QString &script)
{
    // Tokens are split on spaces with empty parts skipped, so token[0] always exists, and its
    // first character picks the event kind.
    for (const QString &token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QChar kind = token[0];
        if (kind == QLatin1Char('f')) {
            source.flagsChanged(token.mid(1).toULongLong(nullptr, 16));
            continue;
        }
        // For a token such as "d96" with no colon, parts.value(1) is an empty string whose hex
        // parse yields 0, so flags default to 0. The key code is decimal and may be negative, as
        // in "d-1:40001".
        const QStringList parts = token.mid(1).split(QLatin1Char(':'));
        const int code = parts[0].toInt();
        const quint64 flags = parts.value(1).toULongLong(nullptr, 16);
        // Any kind other than 'u' or 'f' is played as a key-down, and only 'r' marks it as an
        // auto-repeat.
        if (kind == QLatin1Char('u'))
            source.keyUp(code, flags);
        else
            source.keyDown(code, flags, kind == QLatin1Char('r'));
    }
}

} // namespace

class HotkeyRecorderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Flags are those the X11 key table gives: Right Control carries Fn.
    void capture_data()
    {
        // Columns hold the script, whether a capture happens, the captured key code, mask and
        // label, and whether the recorder afterwards asks for a modifier.
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("captured");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<qulonglong>("mask");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("hint");

        // For key chords the expected mask keeps the upper flag bits of the key-down and drops the
        // low 16: 0x12000A becomes 0x120000, and 0x60003 becomes 0x60000.
        QTest::newRow("Super+Shift+K") << "f100008 f12000A d40:12000A" << true << 40 << 0x120000ull << "⇧+Super K"
                                       << false;
        QTest::newRow("Ctrl+Shift+K") << "f40001 f60003 d40:60003" << true << 40 << 0x60000ull << "Ctrl+⇧ K" << false;
        QTest::newRow("Ctrl+Alt+Backspace keeps PC key names")
            << "f40001 fC0021 d51:C0021" << true << 51 << 0xC0000ull << "Ctrl+Alt Backspace" << false;
        QTest::newRow("F5 alone") << "d96:0" << true << 96 << 0ull << "F5" << false;
        QTest::newRow("F5 with the Fn-role key")
            << "f842000 d96:842000" << true << 96 << 0x840000ull << "Right Ctrl F5" << false;
        // A letter key pressed alone is not captured; recording continues and the hint flag is
        // set.
        QTest::newRow("letter alone asks for a modifier") << "d0:0" << false << 0 << 0ull << "" << true;
        // A modifier-only capture reports key code -1 and is taken when the flags fall back to 0.
        // Its mask follows other rules than chords do, for example 0x80040 gives 0x40 and 0x842000
        // gives 0x802000.
        QTest::newRow("right Alt alone") << "f80040 f0" << true << -1 << 0x40ull << "Right Alt" << false;
        // Sides pressed within one round are combined, so 0x2 and 0x10 give 0x12 even though Shift
        // is released first.
        QTest::newRow("left Shift held, right Super pressed, both let go")
            << "f20002 f120012 f100010 f0" << true << -1 << 0x12ull << "Right Super + Left ⇧" << false;
        QTest::newRow("Fn-role key alone") << "f842000 f0" << true << -1 << 0x802000ull << "Right Ctrl" << false;
        QTest::newRow("left Control alone") << "f40001 f0" << true << -1 << 0x1ull << "Left Ctrl" << false;
        QTest::newRow("Caps Lock on and off again") << "f10000 f0" << true << -1 << 0x10000ull << "⇪" << false;
        // The flags never return to 0 here, so the modifier round never closes.
        QTest::newRow("Caps Lock left on captures nothing")
            << "f10000 f30002 f10000" << false << 0 << 0ull << "" << false;
        // The first round after the plain key (right Alt) is not captured, but the second (left
        // Alt) is, and the hint set by the plain key stays true.
        QTest::newRow("after a plain key the next modifier round counts")
            << "d0:0 f80040 f0 f80020 f0" << true << -1 << 0x20ull << "Left Alt" << true;
        // Neither the key-down with code -1 inside the round nor the round that ends at f0 yields
        // a capture.
        QTest::newRow("modifiers with a key between them capture nothing")
            << "f40001 d-1:40001 f0" << false << 0 << 0ull << "" << false;
        // Auto-repeats neither capture nor set the hint, even for the letter key that sets it when
        // freshly pressed.
        QTest::newRow("repeats are ignored") << "r96:0 r0:0" << false << 0 << 0ull << "" << false;
    }

    void capture()
    {
        QFETCH(QString, script);
        QFETCH(bool, captured);
        QFETCH(int, keyCode);
        QFETCH(qulonglong, mask);
        QFETCH(QString, label);
        QFETCH(bool, hint);

        FakeKeyEventSource source;
        // The focus predicate always returns true, so every played event counts.
        HotkeyRecorder recorder(&source, [] { return true; });
        QList<CapturedHotkey> results;
        recorder.start([&](const CapturedHotkey &h) {
            // The label is published before the result arrives.
            QCOMPARE(recorder.capturedLabel(), h.label);
            // Recording has already stopped by the time the callback runs.
            QVERIFY(!recorder.isRecording());
            results << h;
        });
        play(source, script);
        QCOMPARE(results.size(), captured ? 1 : 0);
        // A capture ends the session; without one, the recorder is still recording after the
        // script.
        QCOMPARE(recorder.isRecording(), !captured);
        QCOMPARE(recorder.needsModifierHint(), hint);
        if (captured) {
            QCOMPARE(results[0].keyCode, keyCode);
            QCOMPARE(qulonglong(results[0].mask), mask);
            QCOMPARE(results[0].label, label);
        } else {
            // Without a capture the label stays empty, as start left it.
            QCOMPARE(recorder.capturedLabel(), QString());
        }
        if (captured) {
            // Nothing more once the capture has ended.
            play(source, QStringLiteral("f80040 f0 d96:0"));
            QCOMPARE(results.size(), 1);
        }
    }

    void escapeCancelsAndKeepsTheLastLabel()
    {
        FakeKeyEventSource source;
        HotkeyRecorder recorder(&source, [] { return true; });
        int calls = 0;
        recorder.start([&](const CapturedHotkey &) { ++calls; });
        // F5 alone is captured and its label published.
        play(source, QStringLiteral("d96:0"));
        QCOMPARE(recorder.capturedLabel(), QStringLiteral("F5"));

        recorder.start([&](const CapturedHotkey &) { ++calls; });
        // A new start clears the previous label.
        QCOMPARE(recorder.capturedLabel(), QString());
        // Key 0 alone only asks for a modifier, and key 53 ends the session without a capture, so
        // the following F5 is never seen. As a result, calls stays 1 and the label stays empty.
        play(source, QStringLiteral("d0:0 d53:0 d96:0"));
        QVERIFY(!recorder.isRecording());
        QCOMPARE(calls, 1);
        QCOMPARE(recorder.capturedLabel(), QString());
    }

    void startWhileCapturingKeepsTheFirstCallback()
    {
        FakeKeyEventSource source;
        HotkeyRecorder recorder(&source, [] { return true; });
        QString who;
        recorder.start([&](const CapturedHotkey &) { who = QStringLiteral("first"); });
        // A second start while a session is running is ignored, including its callback.
        recorder.start([&](const CapturedHotkey &) { who = QStringLiteral("second"); });
        play(source, QStringLiteral("d122:0"));
        QCOMPARE(who, QStringLiteral("first"));
    }

    // Keys typed while another program has the focus are not ours.
    void keysOutsideOurWindowsAreIgnored()
    {
        FakeKeyEventSource source;
        bool focused = false;
        // The predicate reads focused by reference, so flipping it mid-test takes effect on the
        // next event.
        HotkeyRecorder recorder(&source, [&] { return focused; });
        QList<CapturedHotkey> results;
        recorder.start([&](const CapturedHotkey &h) { results << h; });
        // With focus elsewhere, both a chord key and a full modifier round are dropped, and the
        // session keeps running.
        play(source, QStringLiteral("d96:0 f80040 f0"));
        QVERIFY(results.isEmpty());
        focused = true;
        play(source, QStringLiteral("d97:0"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].keyCode, 97);
    }

    // While capturing, key presses do not reach our widgets or shortcuts;
    // afterwards they do again.
    void keyPressesDoNotReachWidgetsWhileCapturing()
    {
        QLineEdit edit;
        edit.show();
        edit.setFocus();
        FakeKeyEventSource source;
        HotkeyRecorder recorder(&source, [] { return true; });
        recorder.start([](const CapturedHotkey &) {});
        // These go through Qt's own event delivery, not the fake source; while recording, neither
        // plain letters nor Ctrl+Z change the edit.
        QTest::keyClicks(&edit, QStringLiteral("ab"));
        QTest::keyClick(&edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit.text(), QString());
        // stop ends the session without a capture and lets presses through again.
        recorder.stop();
        QTest::keyClicks(&edit, QStringLiteral("ab"));
        QCOMPARE(edit.text(), QStringLiteral("ab"));
    }

    void labels_data()
    {
        QTest::addColumn<bool>("generic");
        QTest::addColumn<qulonglong>("mask");
        QTest::addColumn<QString>("label");
        // A generic mask with no generic bit gives an empty label, while a device mask with no
        // known bit falls back to hexadecimal, even for 0x0.
        QTest::newRow("no generic bit") << true << 0ull << "";
        // Generic parts are joined with '+' and no spaces, device parts with ' + ', each in a
        // fixed order.
        QTest::newRow("all generic bits in order") << true << 0x9E0000ull << "Right Ctrl+Alt+⇧+Super";
        QTest::newRow("Control with Option") << true << 0xC0000ull << "Ctrl+Alt";
        QTest::newRow("Caps Lock is not generic") << true << 0x10000ull << "";
        QTest::newRow("every side bit in order") << false << 0x81207Full
                                                 << "Right Ctrl + Right Alt + Left Alt + Right Super + Left Super"
                                                    " + Right ⇧ + Left ⇧ + Left Ctrl + ⇪";
        QTest::newRow("right Control without Fn") << false << 0x2000ull << "Right Ctrl";
        QTest::newRow("no known bit: hexadecimal") << false << 0x100ull << "0x100";
        QTest::newRow("nothing at all") << false << 0ull << "0x0";
    }

    void labels()
    {
        QFETCH(bool, generic);
        QFETCH(qulonglong, mask);
        QFETCH(QString, label);
        QCOMPARE(generic ? HotkeyRecorder::modifierLabelForGenericMask(mask)
                         : HotkeyRecorder::modifierLabelForDeviceMask(mask),
            label);
    }
};

TALVONA_TEST_MAIN(HotkeyRecorderTest)
#include "HotkeyRecorderTest.moc"
