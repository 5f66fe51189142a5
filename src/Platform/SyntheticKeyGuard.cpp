#include "Platform/SyntheticKeyGuard.h"

#include <chrono>

namespace SyntheticKeyGuard {

namespace {
using Clock = std::chrono::steady_clock;
// Long enough for the monitor's connection to receive our events on a busy machine.
constexpr auto kTrailingWindow = std::chrono::milliseconds(250);

int g_depth = 0;
Clock::time_point g_lastEnd{};
bool g_everEnded = false;
} // namespace

void begin()
{
    ++g_depth;
}

void end()
{
    if (g_depth > 0)
        --g_depth;
    g_lastEnd = Clock::now();
    g_everEnded = true;
}

bool active()
{
    if (g_depth > 0)
        return true;
    return g_everEnded && Clock::now() - g_lastEnd < kTrailingWindow;
}

} // namespace SyntheticKeyGuard
