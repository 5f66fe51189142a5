#pragma once

#include "Platform/Windows/CompositorProbe.h"

// The X11 answer: a compositing manager owns the _NET_WM_CM_S<screen>
// selection. Off X11 (Wayland, offscreen) windows are always blended.
class X11CompositorProbe : public CompositorProbe
{
public:
    bool isCompositing() const override;
};
