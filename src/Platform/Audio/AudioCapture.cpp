#include "Platform/Audio/AudioCapture.h"

#include "Platform/Audio/PulseAudioCapture.h"

namespace {
std::unique_ptr<AudioCapture> &sharedSlot()
{
    static std::unique_ptr<AudioCapture> slot;
    return slot;
}
} // namespace

AudioCaptureError::AudioCaptureError(const QString &description, int code)
    : std::runtime_error(description.toStdString())
    , m_code(code)
{
}

AudioCapture &AudioCapture::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<PulseAudioCapture>();
    return *slot;
}

void AudioCapture::installShared(std::unique_ptr<AudioCapture> capture) { sharedSlot() = std::move(capture); }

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
