/*
 * Binds RunningApps to a Seam with application lifetime, whose default instance is the xcb-based
 * X11RunningApps watcher.
 */
#include "Platform/Windows/RunningApps.h"

#include "Platform/Seam.h"
#include "Platform/Windows/X11RunningApps.h"

RunningApps &RunningApps::shared() { return Seam<RunningApps, SeamLifetime::Application>::shared<X11RunningApps>(); }

void RunningApps::install(std::unique_ptr<RunningApps> apps)
{
    Seam<RunningApps, SeamLifetime::Application>::install(std::move(apps));
}
