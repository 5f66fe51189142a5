#include "Platform/Audio/SoundPlayer.h"

#include "Platform/Audio/CanberraSoundPlayer.h"

namespace {
std::unique_ptr<SoundPlayer> &sharedSlot()
{
    static std::unique_ptr<SoundPlayer> slot;
    return slot;
}
} // namespace

SoundPlayer &SoundPlayer::shared()
{
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<CanberraSoundPlayer>();
    return *slot;
}

void SoundPlayer::installShared(std::unique_ptr<SoundPlayer> player) { sharedSlot() = std::move(player); }
