#pragma once

// The two short sounds of a dictation. Both follow the ready-sound setting:
// "Тихий" plays at 0.35, "Системный" at full volume, anything else is silent.
namespace SoundCue {

// Recording has started ("Tink").
void playRecordStart();
// The text is ready ("Pop").
void playTranscriptionReady();

} // namespace SoundCue
