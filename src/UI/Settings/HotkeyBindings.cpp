/*
 * Maps each of the three hotkey slots to its AppSettings property names, and turns a stored
 * selection into the key code and mask pair that a monitor reacts to. stored reads a slot's
 * selection, code and mask. conflicts compares a candidate with the other slots' stored pairs. The
 * store functions write choices back. The selection ids used are "none", "fn", "ralt", "rcmd" and
 * "custom".
 */
#include "UI/Settings/HotkeyBindings.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "Storage/Settings/AppSettings.h"

#include <QVariant>

namespace HotkeyBindings {

namespace {
    // Masks the three modifier presets resolve to; each is always paired with key code -1.
    constexpr quint64 kFn = 0x800000;
    constexpr quint64 kRightOption = 0x40;
    constexpr quint64 kRightCommand = 0x10;
} // namespace

const Keys &keys(Slot slot)
{
    // Function-local statics, so the returned references stay valid for the whole program.
    static const Keys dictation { "hotkey", "hotkeyCustomKeyCode", "hotkeyCustomMask", "hotkeyCustomLabel" };
    static const Keys voiceNote { "dictaphoneHotkey", "dictaphoneHotkeyCustomKeyCode", "dictaphoneHotkeyCustomMask",
        "dictaphoneHotkeyCustomLabel" };
    static const Keys inPerson { "inPersonHotkey", "inPersonHotkeyCustomKeyCode", "inPersonHotkeyCustomMask",
        "inPersonHotkeyCustomLabel" };
    switch (slot) {
    case Slot::dictation:
        return dictation;
    case Slot::voiceNote:
        return voiceNote;
    case Slot::inPerson:
        // inPerson leaves the switch so that every path returns; any other value also gets the
        // inPerson keys.
        break;
    }
    return inPerson;
}

std::optional<Resolved> resolveBinding(const QString &sel, int keyCode, quint64 mask)
{
    // The presets ignore the keyCode and mask arguments.
    if (sel == QLatin1String("fn"))
        return Resolved { -1, kFn };
    if (sel == QLatin1String("ralt"))
        return Resolved { -1, kRightOption };
    if (sel == QLatin1String("rcmd"))
        return Resolved { -1, kRightCommand };
    // "custom" returns whatever pair was passed, even -1 and 0; stored filters out that empty
    // pair.
    if (sel == QLatin1String("custom"))
        return Resolved { keyCode, mask };
    return std::nullopt;
}

std::optional<Resolved> stored(Slot slot, const AppSettings &settings)
{
    const Keys &k = keys(slot);
    QString sel = settings.property(k.selection).toString();
    static const QStringList known = { QStringLiteral("none"), QStringLiteral("fn"), QStringLiteral("ralt"),
        QStringLiteral("rcmd"), QStringLiteral("custom") };
    // Only dictation falls back. For example, an empty dictation selection becomes "fn" and
    // resolves to the Fn mask, while an empty selection in another slot resolves to nothing.
    if (slot == Slot::dictation && !known.contains(sel))
        sel = QStringLiteral("fn");
    // The mask is stored signed and read as the unsigned mask, as the monitors do.
    const quint64 mask = quint64(qint64(settings.property(k.mask).toInt()));
    const std::optional<Resolved> resolved = resolveBinding(sel, settings.property(k.keyCode).toInt(), mask);
    // A custom binding of nothing at all drives nothing.
    if (resolved && resolved->keyCode < 0 && resolved->mask == 0)
        return std::nullopt;
    return resolved;
}

bool conflicts(Slot slot, const Resolved &candidate, const AppSettings &settings)
{
    // A slot that resolves to nothing never matches, because an empty optional never equals a
    // value. A dictation selection the code does not know counts as Fn here, so choosing Fn for
    // another slot conflicts with it.
    for (Slot other : allSlots) {
        if (other == slot)
            continue;
        if (stored(other, settings) == candidate)
            return true;
    }
    return false;
}

QList<Preset> presets(Slot slot)
{
    using KeyCodeNames::pcWording;
    QList<Preset> out;
    // "none" leads the list for the two slots that may be switched off.
    if (slot != Slot::dictation)
        out.append({ QStringLiteral("none"), QStringLiteral("Выключено") });
    out.append({ QStringLiteral("fn"), pcWording(QStringLiteral("Fn")) });
    out.append({ QStringLiteral("ralt"), pcWording(QStringLiteral("Right ⌥")) });
    out.append({ QStringLiteral("rcmd"), pcWording(QStringLiteral("Right ⌘")) });
    return out;
}

QString capLabel(Slot slot, const QString &sel, const QString &customLabel)
{
    using KeyCodeNames::pcWording;
    // "none" becomes a dash only outside dictation. Any selection not matched below, including
    // dictation's "none" and unknown ids, shows the Fn label.
    if (slot != Slot::dictation && sel == QLatin1String("none"))
        return QStringLiteral("—");
    if (sel == QLatin1String("ralt"))
        return pcWording(QStringLiteral("Right ⌥"));
    if (sel == QLatin1String("rcmd"))
        return pcWording(QStringLiteral("Right ⌘"));
    if (sel == QLatin1String("custom"))
        return customLabel.isEmpty() ? QStringLiteral("?") : customLabel;
    return pcWording(QStringLiteral("Fn"));
}

void storeCapture(Slot slot, const CapturedHotkey &captured, AppSettings &settings)
{
    const Keys &k = keys(slot);
    // The selection is written first and the label last. A listener that reacts to the label key
    // therefore sees the code and mask already written.
    settings.setProperty(k.selection, QStringLiteral("custom"));
    settings.setProperty(k.keyCode, captured.keyCode);
    settings.setProperty(k.mask, int(captured.mask));
    settings.setProperty(k.label, captured.label);
}

void storePreset(Slot slot, const QString &id, AppSettings &settings)
{
    // The previous custom code, mask and label stay in the settings; stored ignores them while a
    // preset is selected.
    settings.setProperty(keys(slot).selection, id);
}

} // namespace HotkeyBindings
