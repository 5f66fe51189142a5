#pragma once

#include <QString>
#include <QtGlobal>

// A hotkey captured in the settings: a chord (key code and generic modifier
// bits) or, with keyCode -1, a combination of modifiers alone told apart by
// side.
struct CapturedHotkey
{
    int keyCode = -1;
    quint64 mask = 0;
    QString label;
    bool operator==(const CapturedHotkey &) const = default;
};
