#pragma once

#include "Platform/Input/KeySynthesizer.h"

// Paste keystrokes through the XTest extension, on the X11 connection of the
// platform adapters.
//
// "v" is sent with the key code that gives "v" in a Latin group of the
// keymap, whichever group is active, so that Control+V stays a paste under a
// Russian layout. Terminals paste with Control+Shift+V and are told by WM_CLASS.
class XTestKeySynthesizer : public KeySynthesizer
{
public:
    QString unavailableReason() override;
    bool userModifiersDown() override;
    void sendPaste() override;

    // True for the WM_CLASS of a terminal emulator (instance or class name).
    static bool isTerminalWindowClass(const QString &instance, const QString &className);

private:
    bool ready();
    unsigned int latinVKeycode();

    bool m_checked = false;
    QString m_reason;
    bool m_loggedMissingV = false;
};
