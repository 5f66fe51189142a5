#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// The closed set of interface icons, named by role. The raw value is the
// symbol name the icon was designed with; it stays the icon's identifier.
enum class TIcon : quint8 {
    mic,
    micFill,
    video,
    gear,
    history,
    sparkle,
    lock,
    info,
    waveform,
    check,
    xMark,
    eye,
    eyeSlash,
    copy,
    trash,
    search,
    chevDown,
    chevRight,
    chevUpDown,
    arrow,
    paste,
    globe,
    bolt,
    speaker,
    accessibility,
    inputMon,
    command,
    plus,
    link,
    calendar,
    person,
    folder,
};

namespace TIcons {

QString rawValue(TIcon icon);
// The icon whose raw value is exactly raw; nothing otherwise (case names included).
std::optional<TIcon> fromRawValue(const QString &raw);
// All cases in declaration order.
const QList<TIcon> &all();
// The freedesktop icon name looked up in the icon theme; empty where no
// standard icon fits and ours is always drawn.
QString themeName(TIcon icon);

} // namespace TIcons

size_t qHash(TIcon icon, size_t seed = 0);
