#pragma once

class QAbstractScrollArea;

// Thin scroll indicators in the theme's colours for the history's scrolling
// views, in place of the platform style's full scroll bar.
namespace ScrollIndicator {

void apply(QAbstractScrollArea *area, bool dark);

} // namespace ScrollIndicator
