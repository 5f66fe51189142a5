#pragma once

#include "Core/Net/BackendError.h"
#include "Core/Net/DecodingError.h"
#include "Core/Net/TransportError.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "FakeBackend.h"
#include "FakeSecretStore.h"
#include "Platform/System/MachineId.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

// Shared set-up of the tests that drive AuthSession against the fake backend.
namespace sessiontest {

// The device hash of the machine-id fixture below.
inline const QString kHash = QStringLiteral("3a98ce2058d386ad8fc7f07b55dd8626ef72d9af3fd01fa91fcb96bbeecaa36d");

// Before the first AuthSession use: an in-memory secret store, a machine-id
// fixture, the session pointed at `fake`, signed in as "access"/"refresh".
inline FakeSecretStore *setUp(const fake::FakeBackend &fake)
{
    auto store = std::make_unique<FakeSecretStore>();
    FakeSecretStore *raw = store.get();
    SecretStore::installForTesting(std::move(store));
    const QString idPath = testsupport::isolatedRoot() + QStringLiteral("/machine-id");
    QFile id(idPath);
    if (id.open(QIODevice::WriteOnly))
        id.write("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    id.close();
    MachineId::setSourcePathsForTesting({ idPath });
    qputenv("TalvonBackendURL", fake.baseUrl().toUtf8());
    AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
    return raw;
}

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

// Starts a task; the outcome fills in while the event loop runs. (QCoro's own
// waitFor never returns when the task throws, hence this.)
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

// Runs a task to its end and returns its outcome.
template <typename T> Outcome<T> run(QCoro::Task<T> task, int timeoutMs = 90000)
{
    auto out = start(std::move(task));
    if (!waitAll(timeoutMs, out))
        out->error = std::make_exception_ptr(std::runtime_error("the task did not finish in time"));
    return *out;
}

// Runs a task that must succeed and names its value `var`; a failure fails
// the calling test function.
#define SESSION_RUN(var, ...)                                                                                          \
    auto var##Outcome_ = sessiontest::run(__VA_ARGS__);                                                                \
    QVERIFY2(!var##Outcome_.error, qPrintable(sessiontest::describe(var##Outcome_.error)));                            \
    auto var = *var##Outcome_.value;                                                                                   \
    Q_UNUSED(var)

template <typename T> std::exception_ptr failureOf(QCoro::Task<T> task) { return run(std::move(task)).error; }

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

inline QString describe(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("no failure");
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        return QStringLiteral("BackendError %1 %2 %3").arg(e.status).arg(e.code, e.message);
    } catch (const TransportError &e) {
        return QStringLiteral("TransportError %1 (%2: %3)").arg(e.userMessage()).arg(int(e.error)).arg(e.description);
    } catch (const DecodingError &e) {
        return QStringLiteral("DecodingError ") + e.description;
    } catch (...) {
    }
    return QStringLiteral("other failure");
}

inline QJsonObject jsonOf(const QByteArray &body) { return QJsonDocument::fromJson(body).object(); }

inline fake::Reply delayed(fake::Reply reply, int ms)
{
    reply.delayMs = ms;
    return reply;
}

} // namespace sessiontest
