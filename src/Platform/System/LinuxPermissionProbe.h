#pragma once

#include "Platform/System/PermissionProbe.h"

#include <memory>

// Desktop stand-ins for the privacy permissions: libpulse for the microphone and
// system audio, the X server's extensions for pasting and key listening.
//
// The quick checks answer at once from state kept current in the background:
// one sound-server connection on its own thread follows the devices through
// the server's change events and reconnects after the server went away, and
// the X extensions are read once on a pool thread (they do not change while
// the session lasts). No check ever waits: until the first answer is in, a
// check says "not granted" (microphoneAnswer() says Unknown), and changed()
// tells when it arrives. A sound server that hangs costs the caller nothing.
// Only screenCaptureProbe() talks to the server while it runs, bounded by
// `timeoutMs`; call it off the main thread.
class LinuxPermissionProbe final : public PermissionProbe
{
public:
    // `timeoutMs` bounds a connection attempt and the real capture check.
    explicit LinuxPermissionProbe(int timeoutMs = 1500);
    ~LinuxPermissionProbe() override;

    bool microphoneGranted() override;
    Answer microphoneAnswer() override;
    bool accessibilityGranted() override;
    bool inputMonitoringGranted() override;
    bool screenCapturePreflight() override;
    bool screenCaptureProbe() override;

    // True once the X extensions were read and the first sound-server attempt
    // ended (connected and listed, refused, or timed out).
    bool settled() const;

private:
    class SoundWatch;
    struct DisplayState;

    int m_timeoutMs;
    std::shared_ptr<DisplayState> m_display;
    std::unique_ptr<SoundWatch> m_sound;
};
