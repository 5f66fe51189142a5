/*
 * Provides the process-wide reachability source, defaulting to the Linux one, and lets another be
 * installed before first use.
 */
#include "Platform/System/ReachabilitySource.h"

#include "Platform/Seam.h"
#include "Platform/System/LinuxReachabilitySource.h"

ReachabilitySource::~ReachabilitySource() = default;

ReachabilitySource &ReachabilitySource::shared() { return Seam<ReachabilitySource>::shared<LinuxReachabilitySource>(); }

void ReachabilitySource::install(std::unique_ptr<ReachabilitySource> source)
{
    Seam<ReachabilitySource>::install(std::move(source));
}
