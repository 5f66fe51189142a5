/*
 * Gives AudioCapture its process-wide instance, PulseAudioCapture unless another is installed, and
 * finds the monitor of the default sink.
 */
#include "Platform/Audio/AudioCapture.h"

#include "Platform/Audio/PulseAudioCapture.h"
#include "Platform/Seam.h"

AudioCaptureError::AudioCaptureError(const QString &description, int code)
    : std::runtime_error(description.toStdString())
    , m_code(code)
{
}

AudioCapture &AudioCapture::shared() { return Seam<AudioCapture>::shared<PulseAudioCapture>(); }

void AudioCapture::install(std::unique_ptr<AudioCapture> capture) { Seam<AudioCapture>::install(std::move(capture)); }

// Matches the default sink's name against the monitors in sources(); empty when there is no
// default sink or no monitor of it.
QString AudioCapture::defaultMonitorName()
{
    const QString sink = defaultSinkName();
    if (sink.isEmpty())
        return {};
    for (const AudioSource &s : sources()) {
        if (s.isMonitor && s.monitorOfSink == sink)
            return s.name;
    }
    return {};
}
