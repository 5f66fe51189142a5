/*
 * Drives the hotkey gesture gate through scripted presses, releases and mode changes against a
 * hand-moved clock, and checks when it calls start and stop. The gate asks its clock for the time
 * and for a single one-shot timer, which this clock fires only when the script moves time past it,
 * so logged instants are exact. The rows pin the rules: a release at least 220 ms after the press
 * ends a hold, a shorter tap opens a 320 ms window in which another press latches, and toggle mode
 * alternates on presses. A seeded random run and a run on the real timer check that starts and
 * stops pair up.
 */
#include "Core/Hotkeys/HotkeyGestureGate.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringList>

namespace {

// A clock the test moves by hand; a due timer fires at its own instant.
class ManualClock : public HotkeyGestureGate::Clock
{
public:
    qint64 nowNs() const override { return now; }
    void startTimer(qint64 delayNs, std::function<void()> fire) override
    {
        // Only one timer can be pending: a new start replaces the previous one and its instant.
        due = now + delayNs;
        pending = std::move(fire);
    }
    void stopTimer() override { pending = nullptr; }

    void advanceTo(qint64 t)
    {
        // Loops because a firing callback may start the next timer. Each timer fires at its own
        // due instant, not at t. For example, a tap released at 219 ms with the script running to
        // 5000 ms logs its stop at 219 + 320 = 539.
        while (pending && due <= t) {
            now = due;
            auto fire = std::move(pending);
            // Cleared before the call, so a timer that the callback starts is kept rather than
            // wiped.
            pending = nullptr;
            fire();
        }
        // Keeps now from moving backward when a step names an instant earlier than the current
        // one.
        now = qMax(now, t);
    }

    qint64 now = 0;
    qint64 due = 0;
    std::function<void()> pending;
};

// Nanoseconds in one millisecond: scripts speak in milliseconds and the clock in nanoseconds.
constexpr qint64 ms = 1'000'000;

} // namespace

class GestureGateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test starts with no stored mode; rows without an M step expect push-to-talk behaviour
    // from it.
    void init() { UserDefaults::remove(QStringLiteral("mode")); }

    // Script: "P<ms>" press, "R<ms>" release, "T<ms>" let time run to that
    // instant, "M:<value>" store that mode. The log names each callback with
    // the instant it came at.
    void gestures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");

        QTest::newRow("hold: exactly 0.22 s is a hold") << "P0 R220 T5000"
                                                        << "start@0 stop@220";
        QTest::newRow("long hold") << "P0 R3000 T9000"
                                   << "start@0 stop@3000";
        QTest::newRow("quick tap stops when the window ends") << "P0 R219 T5000"
                                                              << "start@0 stop@539";
        QTest::newRow("quick tap, window still open") << "P0 R219 T538"
                                                      << "start@0";
        // The first tap's window runs from its release at 100 to 420 ms. The press at 410 falls
        // inside it and latches, so the release at 500 is ignored and only the press at 6000
        // stops.
        QTest::newRow("double tap at 0.31 s latches until the next press")
            << "P0 R100 P410 R500 T5000 P6000 R6100 T9000"
            << "start@0 stop@6000";
        QTest::newRow("double tap with a long second press") << "P0 R100 P400 R5000 T9000 P9500 R9600 T20000"
                                                             << "start@0 stop@9500";
        // The window's stop fires at 420, before the press at 421. That press starts anew, and its
        // own quick tap ends at 500 + 320 = 820.
        QTest::newRow("second press just after the window starts anew") << "P0 R100 P421 R500 T5000"
                                                                        << "start@0 stop@420 start@421 stop@820";
        QTest::newRow("repeated press while held and stray release") << "R0 P10 P20 P30 R500 R600"
                                                                     << "start@10 stop@500";
        QTest::newRow("third press while the second is held does nothing") << "P0 R100 P200 P300 R400 P900"
                                                                           << "start@0 stop@900";
        QTest::newRow("empty mode is push-to-talk") << "M: P0 R300"
                                                    << "start@0 stop@300";
        QTest::newRow("mode is case-sensitive") << "M:Toggle P0 R300"
                                                << "start@0 stop@300";
        QTest::newRow("toggle: presses alternate, releases ignored") << "M:toggle P0 R10 P100 R110 P200 R5000 T9000"
                                                                     << "start@0 stop@100 start@200";
        QTest::newRow("switched to toggle while holding") << "P0 M:toggle R500 T2000 P2500"
                                                          << "start@0 stop@2500";
        QTest::newRow("window timer ignores the mode") << "P0 R100 M:toggle T2000"
                                                       << "start@0 stop@420";
        QTest::newRow("toggle press during the window stops it") << "P0 R100 M:toggle P200 T2000"
                                                                 << "start@0 stop@200";
        QTest::newRow("toggle latch stopped by a push-to-talk press")
            << "M:toggle P0 M:push-to-talk R100 P200 R300 T2000"
            << "start@0 stop@200";
    }

    void gestures()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);

        auto clock = std::make_unique<ManualClock>();
        ManualClock *c = clock.get();
        HotkeyGestureGate gate(std::move(clock));
        QStringList log;
        gate.onStart = [&] { log << QStringLiteral("start@%1").arg(c->now / ms); };
        gate.onStop = [&] { log << QStringLiteral("stop@%1").arg(c->now / ms); };

        // Mode steps change the stored setting without moving time. Every other step first runs
        // the clock to its instant, so due timers fire before the press or release.
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step.startsWith(QLatin1String("M:"))) {
                AppSettings::shared().setMode(step.mid(2));
                continue;
            }
            c->advanceTo(step.mid(1).toLongLong() * ms);
            // A T step matches neither branch and only advances the clock.
            if (step[0] == QLatin1Char('P'))
                gate.press();
            else if (step[0] == QLatin1Char('R'))
                gate.release();
        }
        QCOMPARE(log.join(QLatin1Char(' ')), expected);
    }

    // Whatever the user does in push-to-talk mode, starts and stops
    // alternate and a stop follows every start once the keys are let go.
    void pushToTalkAlwaysPairsStartAndStop()
    {
        // Fixed seed, so every run replays the same 500 gesture sequences.
        QRandomGenerator rng(4242);
        for (int round = 0; round < 500; ++round) {
            auto clock = std::make_unique<ManualClock>();
            ManualClock *c = clock.get();
            HotkeyGestureGate gate(std::move(clock));
            QString log;
            gate.onStart = [&] { log += QLatin1Char('s'); };
            gate.onStop = [&] { log += QLatin1Char('e'); };
            bool down = false;
            for (int i = 0; i < 12; ++i) {
                // Gaps of 0 to 599 ms fall on both sides of the 220 ms hold threshold and the 320
                // ms window; a 0 gap gives a press and a release at one instant.
                c->advanceTo(c->now + qint64(rng.bounded(600)) * ms);
                down ? gate.release() : gate.press();
                down = !down;
            }
            if (down)
                gate.release();
            // 400 ms is longer than the 320 ms window, so any window timer has fired before the
            // log is read.
            c->advanceTo(c->now + 400 * ms);
            // A latched recording waits for one more press.
            if (log.endsWith(QLatin1Char('s'))) {
                gate.press();
                gate.release();
                c->advanceTo(c->now + 400 * ms);
            }
            QVERIFY2(!log.isEmpty(), "no start at all");
            // An odd-length log fails here too, since the repeated pattern would be one character
            // short.
            QCOMPARE(log, QString(QStringLiteral("se")).repeated(log.size() / 2));
        }
    }

    // The real clock: a quick tap ends with one stop after the window.
    void quickTapStopsOnceWithTheSystemTimer()
    {
        HotkeyGestureGate gate;
        int starts = 0;
        int stops = 0;
        gate.onStart = [&] { ++starts; };
        gate.onStop = [&] { ++stops; };
        gate.press();
        gate.release();
        // The window's stop comes from the system timer, never synchronously from the release.
        QCOMPARE(stops, 0);
        QTRY_COMPARE_WITH_TIMEOUT(stops, 1, 10000);
        // Waits past the stop to catch a duplicate stop from a timer left running.
        QTest::qWait(400);
        QCOMPARE(starts, 1);
        QCOMPARE(stops, 1);
    }
};

TALVONA_TEST_MAIN(GestureGateTest)
#include "GestureGateTest.moc"
