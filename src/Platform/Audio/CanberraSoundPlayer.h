#pragma once

#include "Platform/Audio/SoundPlayer.h"

struct ca_context;

// SoundPlayer on libcanberra (freedesktop sound theme, through the sound
// server). The cues map to fixed theme event ids, all in eventIdFor().
class CanberraSoundPlayer : public SoundPlayer
{
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;

    void play(const QString &name, double volume) override;

    // The theme event id that stands for a cue; empty for unknown names.
    static QByteArray eventIdFor(const QString &name);

private:
    bool ensureContext();

    ca_context *m_context = nullptr;
    bool m_failed = false;
};
