#include "Platform/System/ReachabilitySource.h"

#include "Platform/System/LinuxReachabilitySource.h"

namespace {
std::unique_ptr<ReachabilitySource> &slot()
{
    static std::unique_ptr<ReachabilitySource> source;
    return source;
}
} // namespace

ReachabilitySource::~ReachabilitySource() = default;

ReachabilitySource &ReachabilitySource::shared()
{
    if (!slot())
        slot() = std::make_unique<LinuxReachabilitySource>();
    return *slot();
}

void ReachabilitySource::install(std::unique_ptr<ReachabilitySource> source) { slot() = std::move(source); }
