#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

// Runs a task to its end in a nested event loop and hands back its value or
// rethrows its exception (QCoro::waitFor loses exceptions and then waits
// forever). A task still running after `timeoutMs` fails the wait.
namespace awaittask {

template <typename T> struct Slot
{
    std::optional<T> value;
};
template <> struct Slot<void>
{
};

template <typename T> QCoro::Task<void> drive(QCoro::Task<T> task, Slot<T> &slot, std::exception_ptr &error, bool &done)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            slot.value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

template <typename T> T run(QCoro::Task<T> task, int timeoutMs = 30000)
{
    Slot<T> slot;
    std::exception_ptr error;
    bool done = false;
    auto driver = drive<T>(std::move(task), slot, error, done);
    if (!done) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done)
                loop.quit();
        });
        poll.start(5);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("the task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*slot.value);
}

} // namespace awaittask
