/*
 * Plays named cues through a libcanberra context made on first use. eventIdFor() maps a cue to a
 * theme event, and ensureContext() creates and opens the context once. play() turns the volume
 * into decibels and starts the event, cancelling the cue's previous playback first.
 */
#include "Platform/Audio/CanberraSoundPlayer.h"

#include <QByteArray>
#include <QDebug>

#include <canberra.h>

#include <algorithm>
#include <cmath>

namespace {
// One playback id per cue, so that replaying a cue cancels its last playback.
uint32_t playbackIdFor(const QString &name) { return name == QLatin1String("Tink") ? 1 : 2; }
} // namespace

CanberraSoundPlayer::CanberraSoundPlayer() = default;

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    if (m_context)
        ca_context_destroy(m_context);
}

QByteArray CanberraSoundPlayer::eventIdFor(const QString &name)
{
    if (name == QLatin1String("Tink"))
        return QByteArrayLiteral("audio-volume-change");
    if (name == QLatin1String("Pop"))
        return QByteArrayLiteral("message-new-instant");
    return {};
}

bool CanberraSoundPlayer::ensureContext()
{
    if (m_context)
        return true;
    // A failed creation is remembered, so later cues return at once instead of trying again.
    if (m_failed)
        return false;
    if (ca_context_create(&m_context) != CA_SUCCESS) {
        m_context = nullptr;
        m_failed = true;
        qWarning("[Talvona] event sounds unavailable");
        return false;
    }
    ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Talvona", CA_PROP_APPLICATION_ICON_NAME,
        "audio-input-microphone", nullptr);
    // Only the sound-server driver honours a cue's volume; the others play
    // every cue at full level, which is still better than no cue.
    ca_context_set_driver(m_context, "pulse");
    // Without the sound-server driver, the driver choice is cleared so libcanberra picks any; the
    // context is still used.
    if (ca_context_open(m_context) == CA_ERROR_NODRIVER) {
        qWarning("[Talvona] libcanberra's PulseAudio driver is missing; event sounds play at full volume");
        ca_context_set_driver(m_context, nullptr);
    }
    return true;
}

void CanberraSoundPlayer::play(const QString &name, double volume)
{
    const QByteArray eventId = eventIdFor(name);
    // The negated comparison also drops a NaN volume.
    if (eventId.isEmpty() || !(volume > 0.0) || !ensureContext())
        return;
    // Volume is capped at 1 and turned into decibels, e.g. 0.5 → -6.02 and 1.0 or above → 0.00.
    const QByteArray decibel = QByteArray::number(20.0 * std::log10(std::min(volume, 1.0)), 'f', 2);
    const uint32_t id = playbackIdFor(name);
    // Cancelling the cue's id first stops its last playback, so quick repeats do not overlap.
    ca_context_cancel(m_context, id);
    const int ret = ca_context_play(m_context, id, CA_PROP_EVENT_ID, eventId.constData(), CA_PROP_CANBERRA_VOLUME,
        decibel.constData(), CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
    if (ret != CA_SUCCESS)
        qInfo("[Talvona] sound \"%s\" not played: %s", eventId.constData(), ca_strerror(ret));
}
