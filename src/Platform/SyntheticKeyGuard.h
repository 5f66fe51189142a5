#pragma once

// Marks the key events the program itself sends through XTest, so that the
// hotkey monitor can ignore them. The paster calls begin() before its first
// synthetic event and end() after the last one has been flushed. Because the
// monitor reads those events from the server a little later, active() stays
// true for a short while after end(). Main thread only.
namespace SyntheticKeyGuard {
void begin();
void end();
bool active();
} // namespace SyntheticKeyGuard
