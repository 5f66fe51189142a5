#pragma once

#include <QString>

// What the capsule shows: the dictation state as pushed in by its owner.
struct RecordingHUDState
{
    enum class Kind { Idle, Recording, Transcribing, Cleaning, Error };
    Kind kind = Kind::Idle;
    double elapsed = 0; // Recording: seconds since the start
    QString message; // Error: the text for the user

    static RecordingHUDState idle() { return {}; }
    static RecordingHUDState recording(double elapsed) { return { Kind::Recording, elapsed, {} }; }
    static RecordingHUDState transcribing() { return { Kind::Transcribing, 0, {} }; }
    static RecordingHUDState cleaning() { return { Kind::Cleaning, 0, {} }; }
    static RecordingHUDState error(const QString &message) { return { Kind::Error, 0, message }; }

    bool operator==(const RecordingHUDState &) const = default;
};
