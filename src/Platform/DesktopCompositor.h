#pragma once

// Whether a compositing manager runs, so translucent window corners show
// through. Without one they would be painted black, and windows shape
// themselves instead. Main thread only.
namespace DesktopCompositor {
bool isActive();
}
