/*
 * Runs a small state machine that turns hotkey press() and release() calls into onStart and onStop
 * callbacks, timing taps through a replaceable Clock. The mode setting is read on every call, so a
 * mode switch mid-gesture takes effect at once, and release() does nothing in toggle mode. A short
 * hold arms a one-shot timer whose expiry calls tapWindowExpired(). Every press cancels that timer
 * first.
 */
#include "Core/Hotkeys/HotkeyGestureGate.h"

#include "Storage/Settings/AppSettings.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

class SystemClock final : public HotkeyGestureGate::Clock
{
public:
    SystemClock()
    {
        m_elapsed.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_fire)
                m_fire();
        });
    }

    qint64 nowNs() const override { return m_elapsed.nsecsElapsed(); }

    void startTimer(qint64 delayNs, std::function<void()> fire) override
    {
        m_fire = std::move(fire);
        // Rounds up to whole milliseconds so the timer never fires early: 320,000,000 ns gives 320
        // ms, and 1 ns gives 1 ms.
        m_timer.start(int((delayNs + 999'999) / 1'000'000));
    }

    void stopTimer() override
    {
        m_timer.stop();
        m_fire = nullptr;
    }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    std::function<void()> m_fire;
};

} // namespace

HotkeyGestureGate::HotkeyGestureGate(std::unique_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : std::make_unique<SystemClock>())
{
}

HotkeyGestureGate::~HotkeyGestureGate() { m_clock->stopTimer(); }

bool HotkeyGestureGate::isToggleMode() const { return AppSettings::shared().mode() == QLatin1String("toggle"); }

void HotkeyGestureGate::press()
{
    // Cancelling the pending double-tap window here means a second tap inside it keeps the first
    // tap's recording instead of letting the expiry stop it.
    m_clock->stopTimer();
    if (isToggleMode()) {
        if (m_state == State::Idle) {
            m_state = State::Latched;
            start();
        } else {
            m_state = State::Idle;
            stop();
        }
        return;
    }
    switch (m_state) {
    case State::Idle:
        m_state = State::Holding;
        m_pressedAtNs = m_clock->nowNs();
        start();
        break;
    case State::PendingSecondTap:
        // The recording the first tap started goes on.
        m_state = State::WaitingForSecondRelease;
        break;
    case State::Latched:
        m_state = State::Idle;
        stop();
        break;
    case State::Holding:
    case State::WaitingForSecondRelease:
        break;
    }
}

void HotkeyGestureGate::release()
{
    if (isToggleMode())
        return;
    switch (m_state) {
    case State::Holding: {
        const qint64 now = m_clock->nowNs();
        // A hold of 220 ms or more stops on release. A shorter hold counts as a tap: released at
        // 150 ms, the gate enters PendingSecondTap and keeps recording.
        if (now - m_pressedAtNs >= tapThresholdNs) {
            m_state = State::Idle;
            stop();
        } else {
            m_state = State::PendingSecondTap;
            // QPointer makes the callback do nothing if the gate is destroyed before the timer
            // fires; the destructor also stops the timer.
            QPointer<HotkeyGestureGate> self(this);
            m_clock->startTimer(doubleTapWindowNs, [self] {
                if (self)
                    self->tapWindowExpired();
            });
        }
        break;
    }
    case State::WaitingForSecondRelease:
        m_state = State::Latched;
        break;
    case State::Idle:
    case State::PendingSecondTap:
    case State::Latched:
        break;
    }
}

void HotkeyGestureGate::tapWindowExpired()
{
    // A press inside the window has already moved the state on, so a late expiry is ignored.
    if (m_state != State::PendingSecondTap)
        return;
    m_state = State::Idle;
    stop();
}

void HotkeyGestureGate::start()
{
    if (onStart)
        onStart();
}

void HotkeyGestureGate::stop()
{
    if (onStop)
        onStop();
}
