/*
 * Schedules delayed calls through QTimer or, in manual mode, into a process-wide queue with a
 * virtual now that only advance drains.
 */
#include "DesignSystem/Theme/TClock.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {
struct Pending
{
    qint64 due;
    quint64 order;
    QPointer<QObject> context;
    std::function<void()> fn;
};

struct State
{
    bool manual = false;
    qint64 now = 0;
    quint64 nextOrder = 0;
    std::vector<Pending> pending;
};

State &state()
{
    static State s;
    return s;
}
} // namespace

void TClock::after(QObject *context, int ms, std::function<void()> fn)
{
    State &s = state();
    if (!s.manual) {
        QTimer::singleShot(ms, context, std::move(fn));
        return;
    }
    s.pending.push_back({ s.now + ms, s.nextOrder++, QPointer<QObject>(context), std::move(fn) });
}

void TClock::setManual(bool manual)
{
    State &s = state();
    s.manual = manual;
    // Switching in either direction drops queued calls, so nothing from an earlier run survives.
    s.pending.clear();
}

bool TClock::manual() { return state().manual; }

void TClock::advance(int ms)
{
    State &s = state();
    const qint64 end = s.now + ms;
    for (;;) {
        auto next = std::min_element(s.pending.begin(), s.pending.end(),
            [](const Pending &a, const Pending &b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
        if (next == s.pending.end() || next->due > end)
            break;
        Pending call = std::move(*next);
        s.pending.erase(next);
        // Moving now to the due time first means a call queued from inside fn is due relative to
        // it and may still fire in this advance. For example, at 0, after(50, f) where f queues
        // after(30, g): advance(100) runs f at 50 and g at 80.
        s.now = std::max(s.now, call.due);
        if (call.context)
            call.fn();
    }
    s.now = end;
}

qint64 TClock::now() { return state().now; }
