/*
 * Maps the ready-sound setting to a volume and plays the named cue through the shared sound
 * player; any other setting stays silent.
 */
#include "Core/Audio/SoundCue.h"

#include "Platform/Audio/SoundPlayer.h"
#include "Storage/Settings/AppSettings.h"

#include <QString>

namespace SoundCue {

namespace {
    void play(const QString &name)
    {
        const QString choice = AppSettings::shared().readySound();
        // 0.0 is never played: every branch below either sets a volume or returns.
        double volume = 0.0;
        if (choice == QStringLiteral("Тихий"))
            volume = 0.35;
        else if (choice == QStringLiteral("Системный"))
            volume = 1.0;
        else
            return;
        SoundPlayer::shared().play(name, volume);
    }
} // namespace

void playRecordStart() { play(QStringLiteral("Tink")); }

void playTranscriptionReady() { play(QStringLiteral("Pop")); }

} // namespace SoundCue
