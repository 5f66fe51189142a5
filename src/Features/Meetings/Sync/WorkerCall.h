#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// Runs a function on a worker pool and hands its result (or what it threw)
// back to a coroutine on the interface thread:
//
//     auto job = WorkerCall::start(&pool, [io] { return io.scan(); });
//     auto list = WorkerCall::take(co_await job);
//
// Kept in two statements on purpose: g++ 12 may destroy a closure that is a
// temporary of a co_await expression twice.
namespace WorkerCall {

template <typename R> struct Outcome
{
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value {};
    std::exception_ptr error;
};

template <typename R> using Job = QFuture<std::shared_ptr<Outcome<R>>>;

template <typename F> Job<std::invoke_result_t<F>> start(QThreadPool *pool, F fn)
{
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome<R>>>>();
    Job<R> future = promise->future();
    promise->start();
    pool->start([promise, fn = std::move(fn)]() mutable {
        auto out = std::make_shared<Outcome<R>>();
        try {
            if constexpr (std::is_void_v<R>)
                fn();
            else
                out->value = fn();
        } catch (...) {
            out->error = std::current_exception();
        }
        promise->addResult(out);
        promise->finish();
    });
    return future;
}

// The value of a finished job, or its failure rethrown.
template <typename R> R take(const std::shared_ptr<Outcome<R>> &out)
{
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<R>)
        return std::move(*out->value);
}

} // namespace WorkerCall
