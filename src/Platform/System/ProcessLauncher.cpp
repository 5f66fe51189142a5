#include "Platform/System/ProcessLauncher.h"

#include "Platform/System/LinuxProcessLauncher.h"

namespace {
std::unique_ptr<ProcessLauncher> &slot()
{
    static std::unique_ptr<ProcessLauncher> launcher;
    return launcher;
}
} // namespace

ProcessLauncher::~ProcessLauncher() = default;

ProcessLauncher &ProcessLauncher::shared()
{
    if (!slot())
        slot() = std::make_unique<LinuxProcessLauncher>();
    return *slot();
}

void ProcessLauncher::install(std::unique_ptr<ProcessLauncher> launcher) { slot() = std::move(launcher); }
