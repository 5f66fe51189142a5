#pragma once

#include <QCoro/QCoroTask>

// Capture of system audio (the default sink's monitor source), which call
// recording needs. Static operations only. Main thread unless stated.
class ScreenRecordingPermission
{
public:
    ScreenRecordingPermission() = delete;

    // Quick check that never asks the user anything.
    static bool isGrantedCached();
    static bool isGranted();
    // Whether system audio can really be opened for recording; checked off the main thread.
    static QCoro::Task<bool> probeReal();
    // Checks again; opens the settings when not granted.
    static void request();
    static void openSystemSettings();
    // Starts a new instance of the program with "--relaunch" (it waits for this one
    // to exit) and ends this one once its windows are closed.
    static void relaunchApp();

    // Argument that tells a new instance it replaces a running one.
    static constexpr const char *kRelaunchArgument = "--relaunch";
};
