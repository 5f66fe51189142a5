#pragma once

#include <QString>

#include <memory>

// Whether the desktop blends translucent windows with what lies below. Without
// that, the clear parts of a floating panel show black, so panels cut
// themselves to their shape instead.
class CompositorProbe
{
public:
    // The process-wide probe: the X11 answer unless another was installed
    // before first use (see Platform/Seam.h).
    static CompositorProbe &shared();
    static void install(std::unique_ptr<CompositorProbe> probe);

    virtual ~CompositorProbe() = default;
    virtual bool isCompositing() const = 0;

protected:
    CompositorProbe() = default;
};
