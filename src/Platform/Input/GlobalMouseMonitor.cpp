#include "Platform/Input/GlobalMouseMonitor.h"

#include "Platform/Input/X11GlobalMouseMonitor.h"

#include <memory>

namespace {
std::unique_ptr<GlobalMouseMonitor> &instance()
{
    static std::unique_ptr<GlobalMouseMonitor> monitor;
    return monitor;
}
} // namespace

GlobalMouseMonitor &GlobalMouseMonitor::shared()
{
    if (!instance())
        instance() = std::make_unique<X11GlobalMouseMonitor>();
    return *instance();
}

bool GlobalMouseMonitor::install(GlobalMouseMonitor *monitor)
{
    if (instance()) {
        delete monitor;
        return false;
    }
    instance().reset(monitor);
    return true;
}
