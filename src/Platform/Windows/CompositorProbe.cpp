/*
 * Provides the process-wide compositor probe: the X11 one unless another was installed before
 * first use.
 */
#include "Platform/Windows/CompositorProbe.h"

#include "Platform/Seam.h"
#include "Platform/Windows/X11CompositorProbe.h"

CompositorProbe &CompositorProbe::shared() { return Seam<CompositorProbe>::shared<X11CompositorProbe>(); }

void CompositorProbe::install(std::unique_ptr<CompositorProbe> probe)
{
    Seam<CompositorProbe>::install(std::move(probe));
}
