#include "Platform/System/PermissionProbe.h"

#include "Platform/System/LinuxPermissionProbe.h"

#include <QPromise>
#include <QThreadPool>

namespace {
std::unique_ptr<PermissionProbe> &slot()
{
    static std::unique_ptr<PermissionProbe> probe;
    return probe;
}
} // namespace

PermissionProbe::~PermissionProbe() = default;

PermissionProbe &PermissionProbe::shared()
{
    if (!slot())
        slot() = std::make_unique<LinuxPermissionProbe>();
    return *slot();
}

void PermissionProbe::install(std::unique_ptr<PermissionProbe> probe) { slot() = std::move(probe); }

QFuture<bool> PermissionProbe::runOffMainThread(std::function<bool(PermissionProbe &)> check)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    PermissionProbe *probe = &shared();
    QThreadPool::globalInstance()->start([promise, check = std::move(check), probe] {
        bool answer = false;
        try {
            answer = check(*probe);
        } catch (...) {
            answer = false;
        }
        promise->addResult(answer);
        promise->finish();
    });
    return future;
}
