#pragma once

#include <QString>

// Whether the desktop blends translucent windows with what lies below. Without
// that, the clear parts of a floating panel show black, so panels cut
// themselves to their shape instead.
class CompositorProbe
{
public:
    // Created on first use: the X11 answer.
    static CompositorProbe &shared();
    // Puts an implementation (a fake in tests) in place; takes ownership.
    // Only before the first shared() call; false afterwards.
    static bool install(CompositorProbe *probe);

    virtual ~CompositorProbe() = default;
    virtual bool isCompositing() const = 0;

protected:
    CompositorProbe() = default;
};
