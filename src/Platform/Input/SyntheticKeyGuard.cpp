#include "Platform/Input/SyntheticKeyGuard.h"

#include <map>

namespace SyntheticKeyGuard {

namespace {
    int g_depth = 0;
    int g_nextHookId = 1;

    std::map<int, std::function<void()>> &hooks()
    {
        static std::map<int, std::function<void()>> all;
        return all;
    }
} // namespace

void begin() { ++g_depth; }

void end()
{
    if (g_depth == 0)
        return;
    if (g_depth == 1) {
        // A hook may remove itself; run a copy.
        const auto current = hooks();
        for (const auto &[id, hook] : current)
            hook();
    }
    --g_depth;
}

bool active() { return g_depth > 0; }

int addSettleHook(std::function<void()> hook)
{
    const int id = g_nextHookId++;
    hooks().emplace(id, std::move(hook));
    return id;
}

void removeSettleHook(int id) { hooks().erase(id); }

} // namespace SyntheticKeyGuard
