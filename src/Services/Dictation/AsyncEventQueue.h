#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoroAsyncGenerator>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>

// An unbounded queue between a producer that lives on the main thread and one
// consumer that iterates it as a QCoro::AsyncGenerator. Pushing never waits.
// The consumer is woken through the event loop, never from inside the
// producer's own call, so a consumer that drops the stream (and with it the
// producer) never pulls the producer out from under its own call stack.
template <typename T> class AsyncEventQueue : public std::enable_shared_from_this<AsyncEventQueue<T>>
{
public:
    static std::shared_ptr<AsyncEventQueue> create() { return std::shared_ptr<AsyncEventQueue>(new AsyncEventQueue); }

    void push(T value)
    {
        if (m_finished)
            return;
        m_items.push_back(std::move(value));
        wake();
    }

    // Ends the stream after the values already pushed; with an error, the
    // consumer's iteration throws it. Later calls change nothing.
    void finish(std::exception_ptr error = nullptr)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_error = std::move(error);
        wake();
    }

    // The consuming side. `owner` is kept alive as long as the generator is:
    // dropping the generator drops it.
    static QCoro::AsyncGenerator<T> consume(std::shared_ptr<AsyncEventQueue> queue, std::shared_ptr<void> owner = {})
    {
        // Forgets a pending wake-up if the generator is destroyed while waiting.
        struct Unwait
        {
            AsyncEventQueue *q;
            ~Unwait() { q->m_waiter = {}; }
        } unwait { queue.get() };
        Q_UNUSED(owner);

        for (;;) {
            if (!queue->m_items.empty()) {
                T value = std::move(queue->m_items.front());
                queue->m_items.pop_front();
                co_yield value;
                continue;
            }
            if (queue->m_finished) {
                if (queue->m_error)
                    std::rethrow_exception(queue->m_error);
                co_return;
            }
            co_await Wait { queue.get() };
        }
    }

private:
    AsyncEventQueue() = default;

    struct Wait
    {
        AsyncEventQueue *q;
        bool await_ready() const noexcept { return !q->m_items.empty() || q->m_finished; }
        void await_suspend(std::coroutine_handle<> h) noexcept { q->m_waiter = h; }
        void await_resume() const noexcept { }
    };

    void wake()
    {
        if (!m_waiter || m_wakePosted)
            return;
        m_wakePosted = true;
        std::weak_ptr<AsyncEventQueue> weak = this->shared_from_this();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                const auto q = weak.lock();
                if (!q)
                    return;
                q->m_wakePosted = false;
                if (auto h = std::exchange(q->m_waiter, {}))
                    h.resume();
            },
            Qt::QueuedConnection);
    }

    std::deque<T> m_items;
    bool m_finished = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
    bool m_wakePosted = false;
};
