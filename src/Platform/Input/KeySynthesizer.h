#pragma once

#include <QString>

#include <memory>

// Sends the paste keystroke to the focused window. Main thread only.
class KeySynthesizer
{
public:
    virtual ~KeySynthesizer() = default;

    // The process-wide instance: XTest unless another was installed before
    // first use (see Platform/Seam.h).
    static KeySynthesizer &shared();
    static void install(std::unique_ptr<KeySynthesizer> synthesizer);

    // Empty when keystrokes can be sent, else why not (said in the log).
    virtual QString unavailableReason() = 0;
    // True while the user holds a modifier key (Shift, Control, Alt, Super,
    // AltGr...); a paste sent then would become another chord.
    virtual bool userModifiersDown() = 0;
    // Control+V, or Control+Shift+V when the focused window is a terminal.
    virtual void sendPaste() = 0;
};
