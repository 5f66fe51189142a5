#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <memory>

// Turns the dictation hotkey's press and release into onStart and onStop.
// Push-to-talk: hold to record; a quick tap records until the double-tap
// window ends; a double tap records until the next press. Toggle mode ("mode"
// setting equal to "toggle"): each press starts or stops. Main thread only.
class HotkeyGestureGate : public QObject
{
    Q_OBJECT

public:
    // Time as the gate sees it; tests drive their own.
    class Clock
    {
    public:
        virtual ~Clock() = default;
        // Monotonic time in nanoseconds.
        virtual qint64 nowNs() const = 0;
        // One-shot: calls `fire` after `delayNs`, replacing any pending call.
        virtual void startTimer(qint64 delayNs, std::function<void()> fire) = 0;
        virtual void stopTimer() = 0;
    };

    static constexpr qint64 tapThresholdNs = 220'000'000;
    static constexpr qint64 doubleTapWindowNs = 320'000'000;

    // Without a clock the gate uses the monotonic system clock and a
    // precise Qt timer.
    explicit HotkeyGestureGate(std::unique_ptr<Clock> clock = nullptr, QObject *parent = nullptr);
    ~HotkeyGestureGate() override;

    std::function<void()> onStart;
    std::function<void()> onStop;

    void press();
    void release();

private:
    enum class State { Idle, Holding, PendingSecondTap, WaitingForSecondRelease, Latched };

    bool isToggleMode() const;
    void tapWindowExpired();
    void start();
    void stop();

    std::unique_ptr<Clock> m_clock;
    State m_state = State::Idle;
    qint64 m_pressedAtNs = 0;
};
