#pragma once

#include "Core/Net/BackendError.h"
#include "Core/Net/DecodingError.h"
#include "Core/Net/TransportError.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "FakeBackend.h"
#include "FakeSecretStore.h"
#include "Platform/System/MachineId.h"
#include "TaskRunner.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

#include <exception>
#include <memory>

// Shared set-up of the tests that drive AuthSession against the fake backend.
// Their tasks run through tests/support/TaskRunner.h.
namespace sessiontest {

// The device hash of the machine-id fixture below.
inline const QString kHash = QStringLiteral("3a98ce2058d386ad8fc7f07b55dd8626ef72d9af3fd01fa91fcb96bbeecaa36d");

// Before the first AuthSession use: an in-memory secret store, a machine-id
// fixture, the session pointed at `fake`, signed in as "access"/"refresh".
inline FakeSecretStore *setUp(const fake::FakeBackend &fake)
{
    auto store = std::make_unique<FakeSecretStore>();
    FakeSecretStore *raw = store.get();
    SecretStore::install(std::move(store));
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

// Runs a task that must succeed and names its value `var`; a failure fails
// the calling test function.
#define SESSION_RUN(var, ...)                                                                                          \
    auto var##Outcome_ = tasks::run(__VA_ARGS__);                                                                      \
    QVERIFY2(!var##Outcome_.error, qPrintable(sessiontest::describe(var##Outcome_.error)));                            \
    auto var = *var##Outcome_.value;                                                                                   \
    Q_UNUSED(var)

// What a task threw, in words for a failure message.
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
