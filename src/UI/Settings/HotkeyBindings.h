#pragma once

#include "Core/Hotkeys/CapturedHotkey.h"

#include <QList>
#include <QString>

#include <optional>

class AppSettings;

// The three global hotkeys as the settings store keeps them, and the rules the
// recording page applies to them: what a stored choice resolves to, what its
// key cap says, which presets a card offers and whether a choice is already
// taken by another hotkey.
namespace HotkeyBindings {

enum class Slot { dictation, voiceNote, inPerson };
inline constexpr Slot allSlots[] = { Slot::dictation, Slot::voiceNote, Slot::inPerson };

// The four settings keys of one hotkey (property names of AppSettings).
struct Keys
{
    const char *selection;
    const char *keyCode;
    const char *mask;
    const char *label;
};
const Keys &keys(Slot slot);

struct Resolved
{
    int keyCode = -1;
    quint64 mask = 0;
    bool operator==(const Resolved &) const = default;
};

// "none" and unknown choices resolve to nothing, the three presets to the
// modifier-alone pairs a capture of the same key gives, "custom" to the pair.
std::optional<Resolved> resolveBinding(const QString &sel, int keyCode, quint64 mask);

// What the slot's running monitor listens to now. The dictation monitor treats
// a choice it does not know as Fn, so the check does too.
std::optional<Resolved> stored(Slot slot, const AppSettings &settings);

// True when another of the three hotkeys is bound to the same key. The slot's
// own binding is never compared, so choosing it again is allowed.
bool conflicts(Slot slot, const Resolved &candidate, const AppSettings &settings);

struct Preset
{
    QString id;
    QString label;
};
// Dictation has no "off" preset; the other two start with it.
QList<Preset> presets(Slot slot);

// The key cap text for a stored choice, in PC wording.
QString capLabel(Slot slot, const QString &sel, const QString &customLabel);

// Writes the slot's choice. A capture writes the selection "custom" and then
// its code, mask and label; a preset writes only the selection.
void storeCapture(Slot slot, const CapturedHotkey &captured, AppSettings &settings);
void storePreset(Slot slot, const QString &id, AppSettings &settings);

} // namespace HotkeyBindings
