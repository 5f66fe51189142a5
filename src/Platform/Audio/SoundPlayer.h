#pragma once

#include <QString>

#include <memory>

// Short event sounds of the desktop's sound theme.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // Plays the cue called `name` ("Tink", "Pop") at `volume` (linear, 0 to 1).
    // The same cue still playing starts over from its beginning. A name the
    // player does not know, or a volume of 0, plays nothing. Main thread.
    virtual void play(const QString &name, double volume) = 0;

    // The process-wide instance: libcanberra unless another was installed
    // before first use (see Platform/Seam.h).
    static SoundPlayer &shared();
    static void install(std::unique_ptr<SoundPlayer> player);
};
