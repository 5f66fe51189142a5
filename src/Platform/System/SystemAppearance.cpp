#include "Platform/System/SystemAppearance.h"

#include "Platform/System/PortalSystemAppearance.h"

#include <memory>

namespace {
std::unique_ptr<SystemAppearance> &instance()
{
    static std::unique_ptr<SystemAppearance> appearance;
    return appearance;
}
} // namespace

SystemAppearance &SystemAppearance::shared()
{
    if (!instance())
        instance() = std::make_unique<PortalSystemAppearance>();
    return *instance();
}

bool SystemAppearance::install(SystemAppearance *appearance)
{
    if (instance()) {
        delete appearance;
        return false;
    }
    instance().reset(appearance);
    return true;
}
