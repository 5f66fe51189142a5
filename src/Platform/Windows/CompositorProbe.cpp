#include "Platform/Windows/CompositorProbe.h"

#include "Platform/Windows/X11CompositorProbe.h"

#include <memory>

namespace {
std::unique_ptr<CompositorProbe> &instance()
{
    static std::unique_ptr<CompositorProbe> probe;
    return probe;
}
} // namespace

CompositorProbe &CompositorProbe::shared()
{
    if (!instance())
        instance() = std::make_unique<X11CompositorProbe>();
    return *instance();
}

bool CompositorProbe::install(CompositorProbe *probe)
{
    if (instance()) {
        delete probe;
        return false;
    }
    instance().reset(probe);
    return true;
}
