#pragma once

#include <functional>

// How long the windows get to close before the action runs, in milliseconds.
inline constexpr int kDismissModalUIDelayMs = 450;

// Closes the settings sheet and the main window (through the dismisser the shell
// registered), then runs `action` on the main thread kDismissModalUIDelayMs later.
// Returns at once. Call on the main thread.
void dismissModalUIThen(std::function<void()> action);

// The shell's way of closing its settings sheet and main window; empty by default.
void setModalDismisser(std::function<void()> dismisser);
