/*
 * Backs the launcher accessor: shared() hands out the installed launcher, falling back to the
 * Linux one, and install() replaces it before first use.
 */
#include "Platform/System/ProcessLauncher.h"

#include "Platform/Seam.h"
#include "Platform/System/LinuxProcessLauncher.h"

ProcessLauncher::~ProcessLauncher() = default;

ProcessLauncher &ProcessLauncher::shared() { return Seam<ProcessLauncher>::shared<LinuxProcessLauncher>(); }

void ProcessLauncher::install(std::unique_ptr<ProcessLauncher> launcher)
{
    Seam<ProcessLauncher>::install(std::move(launcher));
}
