#include "Features/Meetings/Capture/MeetingClock.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

class TimerCall : public MeetingClock::Scheduled
{
public:
    TimerCall(std::chrono::milliseconds delay, std::function<void()> fn)
    {
        // QTimer takes an int of milliseconds (about 24.8 days).
        const auto ms = std::clamp<qint64>(delay.count(), 0, std::numeric_limits<int>::max());
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        // The call runs on a later turn, so it may drop this handle (and its
        // timer) without deleting a timer inside its own signal.
        std::weak_ptr<int> alive = m_alive;
        auto call = std::make_shared<std::function<void()>>(std::move(fn));
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [alive, call] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, call] {
                    if (alive.lock())
                        (*call)();
                },
                Qt::QueuedConnection);
        });
        m_timer.start(int(ms));
    }

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QTimer m_timer;
};

class SystemClock : public MeetingClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<Scheduled> schedule(std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        return std::make_unique<TimerCall>(delay, std::move(fn));
    }
};

} // namespace

MeetingClock &MeetingClock::system()
{
    static SystemClock clock;
    return clock;
}
