#include "Platform/Audio/SoundPlayer.h"

#include "Platform/Audio/CanberraSoundPlayer.h"
#include "Platform/Seam.h"

SoundPlayer &SoundPlayer::shared() { return Seam<SoundPlayer>::shared<CanberraSoundPlayer>(); }

void SoundPlayer::install(std::unique_ptr<SoundPlayer> player) { Seam<SoundPlayer>::install(std::move(player)); }
