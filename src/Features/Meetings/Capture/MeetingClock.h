#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

// The time source and one-shot timers of the call-recording flow (countdown,
// heartbeat, retries), so that a test can drive them by hand. Interface
// thread only.
class MeetingClock
{
public:
    // A pending one-shot call; destroying the handle cancels it.
    class Scheduled
    {
    public:
        virtual ~Scheduled() = default;
    };

    virtual ~MeetingClock() = default;

    virtual QDateTime now() const = 0;
    // Calls `fn` once, `delay` from now, on the interface thread, unless the
    // returned handle is gone by then.
    virtual std::unique_ptr<Scheduled> schedule(std::chrono::milliseconds delay, std::function<void()> fn) = 0;

    // Wall time and QTimer; delays beyond what a QTimer holds are clamped.
    static MeetingClock &system();
};
