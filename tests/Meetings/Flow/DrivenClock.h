#pragma once

#include "Features/Meetings/Capture/MeetingClock.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <memory>
#include <vector>

// A MeetingClock moved by hand: advance() fires every call that falls due, in
// time order, with now() set to its moment.
class DrivenClock : public MeetingClock
{
public:
    explicit DrivenClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC))
        : m_start(std::move(start))
    {
    }

    QDateTime now() const override { return m_start.addMSecs(m_elapsedMs); }

    std::unique_ptr<Scheduled> schedule(std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        auto call = std::make_shared<std::function<void()>>(std::move(fn));
        m_entries.push_back({ m_elapsedMs + delay.count(), m_seq++, call });
        return std::make_unique<Handle>(call);
    }

    // Moves time on by `ms`, firing what falls due; the event loop runs after
    // each call so that the work it started can go on.
    void advance(qint64 ms)
    {
        const qint64 target = m_elapsedMs + ms;
        for (;;) {
            auto next = m_entries.end();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->call.expired() || it->due > target)
                    continue;
                if (next == m_entries.end() || it->due < next->due || (it->due == next->due && it->seq < next->seq))
                    next = it;
            }
            if (next == m_entries.end())
                break;
            m_elapsedMs = next->due;
            auto call = next->call.lock();
            m_entries.erase(next);
            (*call)();
            QCoreApplication::processEvents();
        }
        m_elapsedMs = target;
        std::erase_if(m_entries, [](const Entry &e) { return e.call.expired(); });
    }

    // Calls still waiting.
    int pending() const
    {
        int n = 0;
        for (const Entry &e : m_entries)
            n += e.call.expired() ? 0 : 1;
        return n;
    }

private:
    class Handle : public Scheduled
    {
    public:
        explicit Handle(std::shared_ptr<std::function<void()>> call)
            : m_call(std::move(call))
        {
        }

    private:
        std::shared_ptr<std::function<void()>> m_call;
    };

    struct Entry
    {
        qint64 due;
        quint64 seq;
        std::weak_ptr<std::function<void()>> call;
    };

    QDateTime m_start;
    qint64 m_elapsedMs = 0;
    quint64 m_seq = 0;
    std::vector<Entry> m_entries;
};
