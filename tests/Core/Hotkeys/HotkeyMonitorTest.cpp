/*
 * Checks how a hotkey monitor turns key events into press and release callbacks, which events it
 * swallows, and which chord it asks its key source to grab. Each monitor reads its binding from
 * stored settings whose key names come from its prefix. Writes through the settings store reach
 * the monitor at once, while raw writes are reread only at the next key event. Events come in as
 * short tokens through handleEvent or a fake source, and the callbacks, queued, run when the tests
 * flush them. Start failure, re-enabling, the synthetic-key guard and three monitors on one source
 * are covered too.
 */
#include "Core/Hotkeys/HotkeyMonitor.h"
#include "FakeKeyEventSource.h"
#include "Platform/Input/SyntheticKeyGuard.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QStringList>

namespace {

// Runs every posted queued call for every object at once, so the callbacks the monitor queued are
// delivered here instead of on a later turn of the event loop.
void flushDeliveries() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

// "d40:120000" key-down of key 40 with flags 0x120000, "r..." its repeat,
// "u..." key-up, "f820000" a modifier change.
KeyEvent parseEvent(const QString &token)
{
    KeyEvent e;
    const QChar kind = token[0];
    // A flags token carries only hex flags; the key code and repeat mark keep their defaults.
    if (kind == QLatin1Char('f')) {
        e.type = KeyEvent::Type::FlagsChanged;
        e.flags = token.mid(1).toULongLong(nullptr, 16);
        return e;
    }
    const QStringList parts = token.mid(1).split(QLatin1Char(':'));
    // Any kind other than 'u' yields a key-down here, and 'r' also marks it as a repeat.
    e.type = kind == QLatin1Char('u') ? KeyEvent::Type::KeyUp : KeyEvent::Type::KeyDown;
    e.isRepeat = kind == QLatin1Char('r');
    // toInt gives 0 for a non-number, and a token such as d-1 gives key code -1.
    e.keyCode = parts[0].toInt();
    // value(1) is an empty string when the token has no colon part, which parses as flags 0. For
    // example, u40:120000 gives a key-up of key 40 with flags 0x120000.
    e.flags = parts.value(1).toULongLong(nullptr, 16);
    return e;
}

void store(const QString &key, const QString &value)
{
    // A null string means nothing stored and removes the key; any other value, empty or not, is
    // written as it is.
    if (value.isNull())
        UserDefaults::remove(key);
    else
        UserDefaults::setValue(key, value);
}

} // namespace

class HotkeyMonitorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Clearing and syncing before each test keeps one test's stored bindings out of the next,
        // since monitors read them straight from storage.
        UserDefaults::store().clear();
        UserDefaults::sync();
    }

    void keysFollowThePrefix_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("choiceKey");
        QTest::addColumn<QString>("codeKey");
        QTest::addColumn<QString>("maskKey");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("dictation") << ""
                                   << "hotkey"
                                   << "hotkeyCustomKeyCode"
                                   << "hotkeyCustomMask"
                                   << "fn";
        QTest::newRow("voice note") << "dictaphone"
                                    << "dictaphoneHotkey"
                                    << "dictaphoneHotkeyCustomKeyCode"
                                    << "dictaphoneHotkeyCustomMask"
                                    << "none";
        QTest::newRow("in person") << "inPerson"
                                   << "inPersonHotkey"
                                   << "inPersonHotkeyCustomKeyCode"
                                   << "inPersonHotkeyCustomMask"
                                   << "none";
    }

    // The names must be the very keys the settings store writes.
    void keysFollowThePrefix()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, choiceKey);
        QFETCH(QString, codeKey);
        QFETCH(QString, maskKey);
        QFETCH(QString, fallback);
        FakeKeyEventSource source;
        HotkeyMonitor monitor(prefix, &source);
        QCOMPARE(monitor.keyName(), choiceKey);
        QCOMPARE(monitor.customKeyCodeName(), codeKey);
        QCOMPARE(monitor.customMaskName(), maskKey);
        QCOMPARE(monitor.defaultBinding(), fallback);
        // Scans the settings defaults for the choice key and, where it is present, requires its
        // default to be the monitor's fallback.
        for (const auto &[key, value] : AppSettings::defaults()) {
            if (key == choiceKey)
                QCOMPARE(value.toString(), fallback);
        }
        // property returns an invalid QVariant when no property has that name. These two checks
        // therefore require the settings object to expose the custom code and mask under exactly
        // these names.
        QVERIFY(AppSettings::shared().property(codeKey.toUtf8().constData()).isValid());
        QVERIFY(AppSettings::shared().property(maskKey.toUtf8().constData()).isValid());
    }

    void bindingFromStoredValues_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<qulonglong>("bindingMask");

        // A null string, so store removes the key instead of writing it.
        const QString none;
        // keyCode -1 comes with every binding made of modifiers alone. With nothing stored,
        // dictation falls back to fn's mask, while voice note gets none's mask, 0.
        QTest::newRow("dictation, nothing stored") << "" << none << none << none << -1 << 0x800000ull;
        QTest::newRow("voice note, nothing stored") << "dictaphone" << none << none << none << -1 << 0ull;
        QTest::newRow("none") << ""
                              << "none" << none << none << -1 << 0ull;
        QTest::newRow("ralt") << "inPerson"
                              << "ralt" << none << none << -1 << 0x40ull;
        QTest::newRow("rcmd") << ""
                              << "rcmd" << none << none << -1 << 0x10ull;
        QTest::newRow("fn") << "dictaphone"
                            << "fn" << none << none << -1 << 0x800000ull;
        // Stored as decimal text. 1179648 read as a number is 0x120000, the expected mask.
        QTest::newRow("custom chord") << ""
                                      << "custom"
                                      << "40"
                                      << "1179648" << 40 << 0x120000ull;
        QTest::newRow("custom, nothing stored") << ""
                                                << "custom" << none << none << -1 << 0ull;
        // A code that is not a number gives -1, while the stored mask 64 still comes through as
        // 0x40.
        QTest::newRow("custom, code not a number") << ""
                                                   << "custom"
                                                   << "K"
                                                   << "64" << -1 << 0x40ull;
        // Choices compare case-sensitively, so Fn and RALT are unknown and fall back to each
        // prefix's default.
        QTest::newRow("unknown choice, dictation") << ""
                                                   << "Fn" << none << none << -1 << 0x800000ull;
        QTest::newRow("unknown choice, voice note") << "dictaphone"
                                                    << "RALT" << none << none << -1 << 0ull;
        QTest::newRow("empty choice, dictation") << ""
                                                 << "" << none << none << -1 << 0x800000ull;
    }

    void bindingFromStoredValues()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, choice);
        QFETCH(QString, code);
        QFETCH(QString, mask);
        QFETCH(int, keyCode);
        QFETCH(qulonglong, bindingMask);
        FakeKeyEventSource source;
        HotkeyMonitor monitor(prefix, &source);
        // Writes go straight into storage, not through the settings store; currentBinding then
        // reads them back.
        store(monitor.keyName(), choice);
        store(monitor.customKeyCodeName(), code);
        store(monitor.customMaskName(), mask);
        const HotkeyMonitor::Binding b = monitor.currentBinding();
        QCOMPARE(b.keyCode, keyCode);
        QCOMPARE(qulonglong(b.mask), bindingMask);
    }

    // Events go through the monitor one by one; after each, its deliveries
    // run. "S"/"P" per event says swallowed or passed; the log names each
    // callback with the index of the event that caused it.
    void eventsAgainstBinding_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("dispositions");
        QTest::addColumn<QString>("callbacks");

        // Flags-changed events pass in every row, whether or not they fire a callback. Here the
        // press fires when the Fn bit appears and the release when it goes, with Shift still held.
        QTest::newRow("default Fn, Shift joins, Fn let go with Shift held")
            << "" << QString() << 0 << 0 << "f800000 f820000 f20000 f0"
            << "PPPP"
            << "press@0 release@2";
        QTest::newRow("voice note with nothing stored never fires")
            << "dictaphone" << QString() << 0 << 0 << "f800000 f0 d96:0 u96:0 f40 f0"
            << "PPPPPP"
            << "";
        QTest::newRow("ralt: left Option does nothing, right Option does") << ""
                                                                           << "ralt" << 0 << 0 << "f80020 f0 f80040 f0"
                                                                           << "PPPP"
                                                                           << "press@2 release@3";
        QTest::newRow("rcmd held through other keys") << ""
                                                      << "rcmd" << 0 << 0 << "f100010 d0:100010 u0:100010 f0"
                                                      << "PPPP"
                                                      << "press@0 release@3";
        // Repeats of the held chord are swallowed without a second press, and the key-up ends it;
        // the modifier changes around it pass.
        QTest::newRow("chord: repeats and key-up swallowed, one press and release")
            << ""
            << "custom" << 40 << 0x120000 << "f100000 f120000 d40:120000 r40:120000 r40:120000 u40:120000 f100000 f0"
            << "PPSSSSPP"
            << "press@2 release@5";
        QTest::newRow("chord with an extra Option still matches")
            << ""
            << "custom" << 40 << 0x120000 << "d40:1A0000 u40:1A0000"
            << "SS"
            << "press@0 release@1";
        QTest::newRow("chord missing Shift passes untouched") << ""
                                                              << "custom" << 40 << 0x120000 << "d40:100000 u40:100000"
                                                              << "PP"
                                                              << "";
        // Dropping a required modifier releases at once, yet the later repeat and key-up of the
        // key that matched are still swallowed.
        QTest::newRow("chord: Shift let go before K")
            << ""
            << "custom" << 40 << 0x120000 << "d40:120000 f100000 r40:100000 u40:100000 f0"
            << "SPSSP"
            << "press@0 release@1";
        QTest::newRow("chord pressed twice gives two presses")
            << ""
            << "custom" << 40 << 0x120000 << "d40:120000 u40:120000 d40:120000 u40:120000"
            << "SSSS"
            << "press@0 release@1 press@2 release@3";
        // With mask 0 this function key matches whatever modifiers are down, while the letter row
        // below shows that a mask-0 plain key never matches.
        QTest::newRow("F5 alone matches with or without modifiers")
            << "inPerson"
            << "custom" << 96 << 0 << "d96:0 u96:0 d96:60000 u96:60000"
            << "SSSS"
            << "press@0 release@1 press@2 release@3";
        QTest::newRow("F5 binding ignores other keys") << ""
                                                       << "custom" << 96 << 0 << "d97:0 u97:0 u96:0"
                                                       << "PPP"
                                                       << "";
        QTest::newRow("letter A alone never matches") << ""
                                                      << "custom" << 0 << 0 << "d0:0 u0:0 d0:100000 u0:100000"
                                                      << "PPPP"
                                                      << "";
        QTest::newRow("key-up of a key never matched passes") << ""
                                                              << "custom" << 40 << 0x120000 << "u40:120000"
                                                              << "P"
                                                              << "";
        // Code -1 makes the binding modifiers only. Press needs both side bits 0x2 and 0x10 at
        // once, and it releases as soon as one of them goes.
        QTest::newRow("custom modifiers by side: left Shift + right Command")
            << ""
            << "custom" << -1 << 0x12 << "f100010 f120012 f20002 f0"
            << "PPPP"
            << "press@1 release@2";
        QTest::newRow("custom modifiers: the other sides do not count")
            << ""
            << "custom" << -1 << 0x12 << "f120024 f0 f100008 f0"
            << "PPPP"
            << "";
        // The key-down with flags 0x842000 holds every bit of 0x840000 and matches. Flags 0x40001
        // lack 0x800000, so that key-down passes, and so does its key-up, as that key never
        // matched.
        QTest::newRow("Fn-role key also raises Control: chord with it matches")
            << ""
            << "custom" << 96 << 0x840000 << "f842000 d96:842000 u96:842000 d96:40001 u96:40001"
            << "PSSPP"
            << "press@1 release@2";
        QTest::newRow("keys unknown to the table pass") << ""
                                                        << "custom" << 40 << 0x120000 << "d-1:120000 u-1:120000"
                                                        << "PP"
                                                        << "";
    }

    void eventsAgainstBinding()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, choice);
        QFETCH(int, code);
        QFETCH(int, mask);
        QFETCH(QString, events);
        QFETCH(QString, dispositions);
        QFETCH(QString, callbacks);

        FakeKeyEventSource source;
        HotkeyMonitor monitor(prefix, &source);
        store(monitor.keyName(), choice);
        // Code and mask are stored in every row, whatever the choice.
        UserDefaults::setValue(monitor.customKeyCodeName(), code);
        UserDefaults::setValue(monitor.customMaskName(), mask);

        QStringList log;
        int index = 0;
        monitor.onPress = [&] {
            // The down state is already updated when each callback runs.
            QVERIFY(monitor.isHotkeyDown());
            log << QStringLiteral("press@%1").arg(index);
        };
        monitor.onRelease = [&] {
            QVERIFY(!monitor.isHotkeyDown());
            log << QStringLiteral("release@%1").arg(index);
        };
        QString got;
        for (const QString &token : events.split(QLatin1Char(' '))) {
            const auto d = monitor.handleEvent(parseEvent(token));
            got += d == HotkeyMonitor::Disposition::Swallow ? QLatin1Char('S') : QLatin1Char('P');
            // Flushing after each event ties every callback to the index of the event that caused
            // it; index moves on only after the flush.
            flushDeliveries();
            ++index;
        }
        QCOMPARE(got, dispositions);
        QCOMPARE(log.join(QLatin1Char(' ')), callbacks);
    }

    // Deliveries come later, in their own turn of the event loop, and in
    // the order of the events.
    void deliveriesAreQueuedInOrder()
    {
        FakeKeyEventSource source;
        HotkeyMonitor monitor(QString(), &source);
        QStringList log;
        monitor.onPress = [&] { log << QStringLiteral("press"); };
        monitor.onRelease = [&] { log << QStringLiteral("release"); };
        // Called straight on the monitor without start; nothing is delivered and no state changes
        // until the flush.
        monitor.handleEvent(parseEvent(QStringLiteral("f800000")));
        monitor.handleEvent(parseEvent(QStringLiteral("f0")));
        monitor.handleEvent(parseEvent(QStringLiteral("f800000")));
        QVERIFY(log.isEmpty());
        // The down state changes with the deliveries, not when handleEvent returns.
        QVERIFY(!monitor.isHotkeyDown());
        flushDeliveries();
        QCOMPARE(log, QStringList({ "press", "release", "press" }));
        // After all three deliveries, the last one, a press, leaves the key down.
        QVERIFY(monitor.isHotkeyDown());
    }

    // A choice written behind the settings store's back counts from the
    // next key event on.
    void storedChoiceCountsFromTheNextEvent()
    {
        FakeKeyEventSource source;
        HotkeyMonitor monitor(QString(), &source);
        QStringList log;
        monitor.onPress = [&] { log << QStringLiteral("press"); };
        monitor.onRelease = [&] { log << QStringLiteral("release"); };
        monitor.start();
        // A raw write past the settings store sends no notification, so the change takes effect at
        // the next event.
        UserDefaults::setValue(QStringLiteral("hotkey"), QStringLiteral("ralt"));
        source.flagsChanged(0x80040);
        source.flagsChanged(0);
        UserDefaults::setValue(QStringLiteral("hotkey"), QStringLiteral("rcmd"));
        // Once the stored choice is rcmd, the ralt events give nothing; only the rcmd event below
        // gives the last press.
        source.flagsChanged(0x80040);
        source.flagsChanged(0);
        source.flagsChanged(0x100010);
        flushDeliveries();
        QCOMPARE(log, QStringList({ "press", "release", "press" }));
    }

    // The chord to swallow follows the stored binding: written through the
    // settings store it moves at once, otherwise at the next key event.
    void grabFollowsTheBinding()
    {
        FakeKeyEventSource source;
        HotkeyMonitor monitor(QStringLiteral("dictaphone"), &source);
        monitor.start();
        auto &settings = AppSettings::shared();
        // Code and mask set while the choice is still unset cause no grab. The grab comes only
        // when the choice becomes custom, using the values set before.
        settings.setDictaphoneHotkeyCustomKeyCode(40);
        settings.setDictaphoneHotkeyCustomMask(0x60000);
        settings.setDictaphoneHotkey(QStringLiteral("custom"));
        QCOMPARE(source.log(), QStringLiteral("start;grab:40/0x60000"));
        settings.setDictaphoneHotkey(QStringLiteral("ralt"));
        QCOMPARE(source.log(), QStringLiteral("start;grab:40/0x60000;ungrab"));
        // Another instance's key does not move this grab.
        settings.setHotkeyCustomKeyCode(7);
        settings.setHotkey(QStringLiteral("custom"));
        QCOMPARE(source.log(), QStringLiteral("start;grab:40/0x60000;ungrab"));

        source.clearLog();
        // Raw writes leave the source log untouched. The key event that follows makes the monitor
        // reread its settings and grab the new chord, with no ungrab first since nothing was
        // grabbed.
        UserDefaults::setValue(QStringLiteral("dictaphoneHotkey"), QStringLiteral("custom"));
        UserDefaults::setValue(QStringLiteral("dictaphoneHotkeyCustomKeyCode"), 96);
        UserDefaults::setValue(QStringLiteral("dictaphoneHotkeyCustomMask"), 0);
        QCOMPARE(source.log(), QString());
        source.keyDown(0, 0);
        QCOMPARE(source.log(), QStringLiteral("grab:96/0x0"));
    }

    void grabOnlyForChordsThatCanMatch_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("mask");
        QTest::addColumn<QString>("grab");
        // Grab entries read grab:<code>/<hex mask>. Rows with an empty grab expect the source to
        // log only its start.
        QTest::newRow("fn is only listened to") << "fn" << 40 << 0x60000 << "";
        QTest::newRow("modifiers alone") << "custom" << -1 << 0x40 << "";
        QTest::newRow("chord") << "custom" << 40 << 0x120000 << "grab:40/0x120000";
        QTest::newRow("function key alone") << "custom" << 122 << 0 << "grab:122/0x0";
        QTest::newRow("plain letter alone") << "custom" << 0 << 0 << "";
        QTest::newRow("side bits in a chord mask never match") << "custom" << 40 << 0x40001 << "";
        QTest::newRow("negative stored mask") << "custom" << 40 << -1 << "";
    }

    void grabOnlyForChordsThatCanMatch()
    {
        QFETCH(QString, choice);
        QFETCH(int, code);
        QFETCH(int, mask);
        QFETCH(QString, grab);
        UserDefaults::setValue(QStringLiteral("hotkey"), choice);
        UserDefaults::setValue(QStringLiteral("hotkeyCustomKeyCode"), code);
        UserDefaults::setValue(QStringLiteral("hotkeyCustomMask"), mask);
        FakeKeyEventSource source;
        HotkeyMonitor monitor(QString(), &source);
        monitor.start();
        // The settings were written before the monitor existed, so start alone must pick up the
        // binding and any grab.
        QCOMPARE(source.log(), grab.isEmpty() ? QStringLiteral("start") : QStringLiteral("start;") + grab);
    }

    void destroyedMonitorGivesUpItsGrab()
    {
        UserDefaults::setValue(QStringLiteral("hotkey"), QStringLiteral("custom"));
        UserDefaults::setValue(QStringLiteral("hotkeyCustomKeyCode"), 40);
        UserDefaults::setValue(QStringLiteral("hotkeyCustomMask"), 0x60000);
        FakeKeyEventSource source;
        {
            HotkeyMonitor monitor(QString(), &source);
            monitor.start();
            // The source tracks grabs per monitor, so the check names this monitor.
            QVERIFY(source.grabOf(&monitor).has_value());
        }
        // Leaving the scope destroys the monitor, which must ungrab on its own.
        QCOMPARE(source.log(), QStringLiteral("start;grab:40/0x60000;ungrab"));
    }

    void startFailureRetryAndReenable()
    {
        FakeKeyEventSource source;
        source.setStartFails(true);
        HotkeyMonitor monitor(QString(), &source);
        QSignalSpy active(&monitor, &HotkeyMonitor::isActiveChanged);

        // Every expected message must appear exactly as written, or the test fails; together they
        // pin the log text of a failed start.
        QTest::ignoreMessage(QtInfoMsg, "[Talvona] HotkeyMonitor.start: opening the X11 key event source (XInput 2)");
        QTest::ignoreMessage(
            QtWarningMsg, "[Talvona] HotkeyMonitor: no X11 key events — no X display, or the server lacks XInput 2?");
        QTest::ignoreMessage(QtWarningMsg, "[Talvona] HotkeyMonitor: fake source refuses");
        monitor.start();
        flushDeliveries();
        QVERIFY(!monitor.isActive());
        // A failed start emits no change of the active state.
        QCOMPARE(active.count(), 0);

        // No retry by itself; the periodic ensureEnabled tries again.
        source.setStartFails(false);
        QTest::ignoreMessage(QtInfoMsg, "[Talvona] HotkeyMonitor.start: opening the X11 key event source (XInput 2)");
        QTest::ignoreMessage(QtInfoMsg, "[Talvona] HotkeyMonitor.start: listening to X11 key events");
        monitor.ensureEnabled();
        // Polled, since the active state reaches the monitor through a queued delivery, as the
        // flush further down shows.
        QTRY_VERIFY(monitor.isActive());
        QCOMPARE(source.log(), QStringLiteral("start;start"));

        // Started already: start and an enabled source do nothing.
        monitor.start();
        monitor.ensureEnabled();
        // Neither call reaches the source again while it is started and listening.
        QCOMPARE(source.log(), QStringLiteral("start;start"));

        // A source that is started but disabled is brought back with reenable rather than a fresh
        // start.
        source.disable();
        QTest::ignoreMessage(QtInfoMsg, "[Talvona] HotkeyMonitor.ensureEnabled: X11 key events resumed");
        monitor.ensureEnabled();
        QCOMPARE(source.log(), QStringLiteral("start;start;reenable"));
        QVERIFY(source.isListening());
        flushDeliveries();
        QVERIFY(monitor.isActive());
    }

    // Key sources read what is theirs while the guard is still up, once,
    // when the outermost scope ends.
    void syntheticGuardSettlesBeforeDropping()
    {
        QStringList seen;
        // The hook records whether the guard was still raised at the moment it ran.
        const int id = SyntheticKeyGuard::addSettleHook(
            [&] { seen << (SyntheticKeyGuard::active() ? QStringLiteral("raised") : QStringLiteral("down")); });
        {
            SyntheticKeyGuard::Scope outer;
            {
                SyntheticKeyGuard::Scope inner;
            }
            QVERIFY(SyntheticKeyGuard::active());
            // Ending the inner scope settles nothing while the outer one is still open.
            QVERIFY(seen.isEmpty());
        }
        QVERIFY(!SyntheticKeyGuard::active());
        // Called with no scope open: the guard stays down and no hook runs.
        SyntheticKeyGuard::end(); // unbalanced: nothing happens
        SyntheticKeyGuard::removeSettleHook(id);
        {
            // With the hook removed, a whole scope runs without adding to seen.
            SyntheticKeyGuard::Scope again;
        }
        QCOMPARE(seen, QStringList({ "raised" }));
    }

    // The three instances on one source each follow their own binding.
    void threeMonitorsShareOneSource()
    {
        FakeKeyEventSource source;
        HotkeyMonitor dictation(QString(), &source);
        HotkeyMonitor voiceNote(QStringLiteral("dictaphone"), &source);
        HotkeyMonitor inPerson(QStringLiteral("inPerson"), &source);
        QStringList log;
        dictation.onPress = [&] { log << QStringLiteral("dictation"); };
        voiceNote.onPress = [&] { log << QStringLiteral("voice"); };
        inPerson.onPress = [&] { log << QStringLiteral("inPerson"); };
        // Dictation stores nothing and keeps its fn default; the other two get rcmd and a custom
        // chord.
        UserDefaults::setValue(QStringLiteral("dictaphoneHotkey"), QStringLiteral("rcmd"));
        UserDefaults::setValue(QStringLiteral("inPersonHotkey"), QStringLiteral("custom"));
        UserDefaults::setValue(QStringLiteral("inPersonHotkeyCustomKeyCode"), 40);
        UserDefaults::setValue(QStringLiteral("inPersonHotkeyCustomMask"), 0x60000);
        dictation.start();
        voiceNote.start();
        inPerson.start();
        // Each event below matches one monitor's binding only, so each press lands in exactly one
        // monitor, in event order.
        source.flagsChanged(0x842000);
        source.flagsChanged(0);
        source.flagsChanged(0x100010);
        source.flagsChanged(0);
        source.keyDown(40, 0x60000);
        source.keyUp(40, 0x60000);
        flushDeliveries();
        QCOMPARE(log, QStringList({ "dictation", "voice", "inPerson" }));
    }
};

TALVONA_TEST_MAIN(HotkeyMonitorTest)
#include "HotkeyMonitorTest.moc"
