/*
 * Checks two key tables. KeyCodeNames names Mac key codes and rewrites Mac wording of texts for a
 * PC. X11KeyTable maps X keycodes to Mac key codes and modifier flags, and turns a modifier mask
 * into X grab states. The table tests rebuild an X11KeyTable from a small hand-written keymap and
 * modifier map instead of a live server, so results depend only on these fixtures. The grab-state
 * tests check both directions: each returned state holds the required X bits, and every lock
 * combination is present.
 */
#include "Core/Hotkeys/KeyCodeNames.h"
#include "Platform/Input/X11KeyTable.h"
#include "TestSupport.h"

#include <QHash>
#include <QSet>

#include <X11/keysym.h>

namespace {

// A small PC keymap: US keys, one key whose first group is Cyrillic, keypad
// digits on the second level, the modifier row, and a key the Mac lacks.
struct Keymap
{
    QHash<int, QList<QList<quint32>>> keys; // keycode -> groups -> levels

    // Returns 0 for a keycode, group or level that is not listed. keys.value gives an empty list
    // for an unknown keycode, so the size checks cover that case too.
    quint32 at(int keycode, int group, int level) const
    {
        const auto groups = keys.value(keycode);
        if (group >= groups.size() || level >= groups[group].size())
            return 0;
        return groups[group][level];
    }
};

Keymap pcKeymap()
{
    Keymap m;
    m.keys[24] = { { XK_q, XK_Q } };
    m.keys[38] = { { XK_A, XK_a } }; // capital first
    m.keys[45] = { { XK_Cyrillic_el, XK_Cyrillic_EL }, { XK_k, XK_K } };
    m.keys[79] = { { XK_KP_Home, XK_KP_7 } };
    m.keys[22] = { { XK_BackSpace } };
    m.keys[119] = { { XK_Delete } };
    m.keys[71] = { { XK_F5 } };
    m.keys[118] = { { XK_Insert } };
    m.keys[50] = { { XK_Shift_L } };
    m.keys[62] = { { XK_Shift_R } };
    m.keys[37] = { { XK_Control_L } };
    m.keys[105] = { { XK_Control_R } };
    m.keys[64] = { { XK_Alt_L, XK_Meta_L } };
    m.keys[108] = { { XK_Alt_R, XK_Meta_R } };
    m.keys[92] = { { XK_ISO_Level3_Shift } };
    m.keys[133] = { { XK_Super_L } };
    m.keys[134] = { { XK_Super_R } };
    m.keys[66] = { { XK_Caps_Lock } };
    m.keys[77] = { { XK_Num_Lock } };
    return m;
}

// Shift, Lock, Control, Mod1..Mod5 as a stock PC server lists them.
std::array<QVector<int>, 8> pcModifierMap()
{
    // Alt keys sit on Mod1, Num Lock on Mod2, Mod3 is empty, both Super keys are on Mod4 and AltGr
    // is on Mod5.
    return { QVector<int> { 50, 62 }, { 66 }, { 37, 105 }, { 64, 108 }, { 77 }, {}, { 133, 134 }, { 92 } };
}

X11KeyTable builtTable(const std::array<QVector<int>, 8> &modifiers = pcModifierMap())
{
    const Keymap keymap = pcKeymap();
    X11KeyTable table;
    // The lambda answers each keycode, group and level query from the fixture keymap. Callers may
    // pass another modifier map to model a server that lacks some modifier.
    table.rebuild(
        8, 255, 4, [&](int kc, int g, int l) { return keymap.at(kc, g, l); }, modifiers);
    return table;
}

// These are the X core modifier bit positions used by the grab-state checks; Lock is bit 1 and
// Mod2 is bit 4.
constexpr unsigned kShiftMask = 1u << 0;
constexpr unsigned kControlMask = 1u << 2;
constexpr unsigned kMod1Mask = 1u << 3;
constexpr unsigned kMod4Mask = 1u << 6;
constexpr unsigned kMod5Mask = 1u << 7;

} // namespace

class KeyTablesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyNames()
    {
        int named = 0;
        // Counts the codes 0 to 127 that get a real name rather than the "key N" fallback; codes
        // 10 and 500 show the fallback.
        for (int code = 0; code < 128; ++code) {
            if (KeyCodeNames::label(code) != QStringLiteral("key %1").arg(code))
                ++named;
        }
        QCOMPARE(named, 99);
        QCOMPARE(KeyCodeNames::label(10), QStringLiteral("key 10"));
        QCOMPARE(KeyCodeNames::label(500), QStringLiteral("key 500"));
        QCOMPARE(KeyCodeNames::label(50), QStringLiteral("`"));
        QCOMPARE(KeyCodeNames::label(42), QStringLiteral("\\"));
        QCOMPARE(KeyCodeNames::label(22), QStringLiteral("6"));
        QCOMPARE(KeyCodeNames::label(64), QStringLiteral("F17"));
        QCOMPARE(KeyCodeNames::label(81), QStringLiteral("Num ="));
        QCOMPARE(KeyCodeNames::label(126), QStringLiteral("↑"));
        // The Mac's Delete is the PC's Backspace; its Fwd Delete the PC's Delete.
        QCOMPARE(KeyCodeNames::label(51), QStringLiteral("Backspace"));
        QCOMPARE(KeyCodeNames::label(117), QStringLiteral("Delete"));
    }

    void functionKeysAreExactlyTheTopRow()
    {
        const QSet<int> expected
            = { 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90 };
        QSet<int> got;
        // Scans from -1 so that a negative code is checked too, and the set must match exactly,
        // with no extra codes.
        for (int code = -1; code < 200; ++code) {
            if (KeyCodeNames::isFunctionKey(code))
                got.insert(code);
        }
        QCOMPARE(got, expected);
        for (int code : expected)
            QVERIFY(KeyCodeNames::label(code).startsWith(QLatin1Char('F')));
    }

    void pcWordingOfTexts_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("pc");
        // Glyphs are replaced without added spaces. "Fn" is rewritten only as a whole word, and
        // key names such as Delete stay as they are in running text.
        QTest::newRow("glyphs") << "⌃⌥⌘ and ⇧"
                                << "CtrlAltSuper and ⇧";
        QTest::newRow("Fn as a word") << "Удерживайте Fn и говорите"
                                      << "Удерживайте Right Ctrl и говорите";
        QTest::newRow("Fn inside a word stays") << "Fnord"
                                                << "Fnord";
        QTest::newRow("key names are not words of a text") << "Delete"
                                                           << "Delete";
    }

    void pcWordingOfTexts()
    {
        QFETCH(QString, mac);
        QFETCH(QString, pc);
        QCOMPARE(KeyCodeNames::pcWording(mac), pc);
    }

    void keysAreRecognisedInAnyGroup_data()
    {
        QTest::addColumn<int>("keycode");
        QTest::addColumn<int>("macKeyCode");
        QTest::addColumn<qulonglong>("flags");
        QTest::newRow("q") << 24 << 12 << 0ull;
        QTest::newRow("capital listed first") << 38 << 0 << 0ull;
        // Key 45 is found through its second group, behind the Cyrillic first group, and key 79
        // through its second level.
        QTest::newRow("K behind a Cyrillic group") << 45 << 40 << 0ull;
        QTest::newRow("keypad 7 on the second level") << 79 << 89 << 0ull;
        QTest::newRow("Backspace") << 22 << 51 << 0ull;
        QTest::newRow("Delete") << 119 << 117 << 0ull;
        QTest::newRow("F5") << 71 << 96 << 0ull;
        QTest::newRow("Insert has no Mac key") << 118 << -1 << 0ull;
        QTest::newRow("Num Lock has no Mac key") << 77 << -1 << 0ull;
        // Keycodes absent from the keymap, and keys with no Mac counterpart, give -1 and no flags.
        QTest::newRow("unmapped keycode") << 200 << -1 << 0ull;
        QTest::newRow("left Shift") << 50 << 56 << 0x20002ull;
        QTest::newRow("right Shift") << 62 << 60 << 0x20004ull;
        QTest::newRow("left Control") << 37 << 59 << 0x40001ull;
        // Right Control's flags are the 0x842000 that the recorder test plays as the Fn-role key.
        QTest::newRow("right Control carries Fn") << 105 << 62 << 0x842000ull;
        QTest::newRow("left Alt") << 64 << 58 << 0x80020ull;
        QTest::newRow("right Alt") << 108 << 61 << 0x80040ull;
        // AltGr, bound to ISO_Level3_Shift on key 92, gets exactly the flags of right Alt.
        QTest::newRow("AltGr is right Option") << 92 << 61 << 0x80040ull;
        QTest::newRow("left Super") << 133 << 55 << 0x100008ull;
        QTest::newRow("right Super") << 134 << 54 << 0x100010ull;
    }

    void keysAreRecognisedInAnyGroup()
    {
        QFETCH(int, keycode);
        QFETCH(int, macKeyCode);
        QFETCH(qulonglong, flags);
        const X11KeyTable table = builtTable();
        QCOMPARE(table.role(keycode).macKeyCode, macKeyCode);
        QCOMPARE(qulonglong(table.role(keycode).flags), flags);
    }

    void capsLockAndFnKey()
    {
        const X11KeyTable table = builtTable();
        // Caps Lock is marked by its own flag and carries no modifier flags.
        QVERIFY(table.role(66).capsLock);
        QCOMPARE(table.role(66).flags, 0ull);
        // roleForKeysym is static and works from a keysym alone, without a built table.
        QCOMPARE(X11KeyTable::roleForKeysym(0x100811D0).flags, X11KeyTable::kFn);
    }

    void keycodesForGrabs()
    {
        const X11KeyTable table = builtTable();
        // Mac code 40 is found on keycode 45 only through that key's second group.
        QCOMPARE(table.keycodesFor(40), QVector<int>({ 45 }));
        QCOMPARE(table.keycodesFor(96), QVector<int>({ 71 }));
        QVERIFY(table.keycodesFor(-1).isEmpty());
        // A modifier key is never grabbed as a chord key.
        QVERIFY(table.keycodesFor(62).isEmpty());
    }

    // Every grabbed state must match, and every matching state be grabbed:
    // the first swallows keys that never fire, the second lets a hotkey
    // reach the focused window.
    void grabStatesAreExactlyTheMatchingStates_data()
    {
        QTest::addColumn<qulonglong>("mask");
        QTest::addColumn<unsigned>("mustHold");
        QTest::addColumn<int>("count");
        // The counts fit 2 raised to the number of free X modifier bits. Ctrl+Shift and
        // Super+Shift fix two of the eight bits, giving 2^6 = 64, while Super fixes one, giving
        // 2^7 = 128.
        QTest::newRow("Ctrl+Shift") << 0x60000ull << (kControlMask | kShiftMask) << 64;
        QTest::newRow("Super") << 0x100000ull << kMod4Mask << 128;
        QTest::newRow("Super+Shift") << 0x120000ull << (kMod4Mask | kShiftMask) << 64;
    }

    void grabStatesAreExactlyTheMatchingStates()
    {
        QFETCH(qulonglong, mask);
        QFETCH(unsigned, mustHold);
        QFETCH(int, count);
        const QVector<unsigned> states = builtTable().grabStates(mask);
        QCOMPARE(states.size(), count);
        for (unsigned s : states)
            QCOMPARE(s & mustHold, mustHold);
        // Every lock combination is among them.
        const unsigned lockMask = 1u << 1;
        // Mod2 holds Num Lock in this modifier map.
        const unsigned numLockMask = 1u << 4;
        for (unsigned locks : { 0u, lockMask, numLockMask, lockMask | numLockMask })
            QVERIFY(states.contains(mustHold | locks));
    }

    void optionIsCarriedByAltAndAltGr()
    {
        // Option is held by Mod1 (Alt) or Mod5 (AltGr). There are 128 states with Mod1 plus 128
        // with Mod5, minus the 64 that have both, which gives 192; Control alone is not among
        // them.
        const QVector<unsigned> states = builtTable().grabStates(0x80000);
        QCOMPARE(states.size(), 192);
        QVERIFY(states.contains(kMod1Mask));
        QVERIFY(states.contains(kMod5Mask));
        QVERIFY(!states.contains(kControlMask));
    }

    void maskTheServerCannotExpress()
    {
        const X11KeyTable table = builtTable();
        // An empty mask grabs once with kAnyModifier instead of listing states.
        QCOMPARE(table.grabStates(0), QVector<unsigned>({ X11KeyTable::kAnyModifier }));
        // No X modifier carries Fn; side bits are not chord bits.
        QVERIFY(table.grabStates(0x840000).isEmpty());
        QVERIFY(table.grabStates(0x40001).isEmpty());
        // A server without Super in its modifier map cannot grab Command.
        auto noSuper = pcModifierMap();
        // Index 6 is Mod4, where the fixture puts both Super keys, so clearing it leaves no X bit
        // that carries Super.
        noSuper[6].clear();
        QVERIFY(builtTable(noSuper).grabStates(0x100000).isEmpty());
    }
};

TALVONA_TEST_MAIN(KeyTablesTest)
#include "KeyTablesTest.moc"
