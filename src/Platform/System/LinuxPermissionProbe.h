#pragma once

#include "Platform/System/PermissionProbe.h"

// Desktop stand-ins for the privacy permissions: libpulse for the microphone and
// system audio, the X server's extensions for pasting and key listening.
// Each check opens its own short-lived connection, so it is safe on any thread.
class LinuxPermissionProbe final : public PermissionProbe
{
public:
    // `timeoutMs` bounds every sound-server check, connection included.
    explicit LinuxPermissionProbe(int timeoutMs = 1500);

    bool microphoneGranted() override;
    bool accessibilityGranted() override;
    bool inputMonitoringGranted() override;
    bool screenCapturePreflight() override;
    bool screenCaptureProbe() override;

private:
    int m_timeoutMs;
};
