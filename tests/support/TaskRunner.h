#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

// Runs coroutine tasks to their end from a test, keeping what they threw.
// QCoro's own waitFor never returns when the task throws, hence this.
namespace tasks {

// What a task gave: its value (std::monostate for void) or what it threw.
template <typename T> struct Outcome
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool done = false;
};

namespace detail {
    template <typename T> QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                out->value = std::monostate {};
            } else {
                out->value = co_await task;
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }
} // namespace detail

// Starts a task; the outcome fills in while the event loop runs.
template <typename T> std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    detail::collect(std::move(task), out);
    return out;
}

// Spins the event loop until every outcome is in; false on time-out.
template <typename... Outcomes> bool waitAll(int timeoutMs, const Outcomes &...outcomes)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!(outcomes->done && ...)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs a task to its end and returns its outcome; one that does not end in
// time fails with a std::runtime_error.
template <typename T> Outcome<T> run(QCoro::Task<T> task, int timeoutMs = 90000)
{
    auto out = start(std::move(task));
    if (!waitAll(timeoutMs, out))
        out->error = std::make_exception_ptr(std::runtime_error("the task did not finish in time"));
    return *out;
}

// What the task threw; null when it succeeded.
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> task) { return run(std::move(task)).error; }

// The error as an E, when it is one.
template <typename E> std::optional<E> as(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace tasks
