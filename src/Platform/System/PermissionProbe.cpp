/*
 * Holds the process-wide permission probe and runs single checks on the global thread pool,
 * handing back a future.
 */
#include "Platform/System/PermissionProbe.h"

#include "Platform/Seam.h"
#include "Platform/System/LinuxPermissionProbe.h"

#include <QPromise>
#include <QThreadPool>

PermissionProbe::~PermissionProbe() = default;

PermissionProbe &PermissionProbe::shared() { return Seam<PermissionProbe>::shared<LinuxPermissionProbe>(); }

void PermissionProbe::install(std::unique_ptr<PermissionProbe> probe)
{
    Seam<PermissionProbe>::install(std::move(probe));
}

QFuture<bool> PermissionProbe::runOffMainThread(std::function<bool(PermissionProbe &)> check)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    // The probe is resolved here on the calling thread, so the pool thread never calls shared()
    // itself.
    PermissionProbe *probe = &shared();
    QThreadPool::globalInstance()->start([promise, check = std::move(check), probe] {
        bool answer = false;
        // An escaping exception would leave the future unfinished, so it is turned into a false
        // answer.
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
