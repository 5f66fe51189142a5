/*
 * Maps each TIcon case to its raw symbol name and its icon-theme name through one constant table
 * ordered like the enum. Lookups by icon index the table directly, fromRawValue scans it, and
 * all() builds the case list from it once. A compile-time check ties the table's length and order
 * to the enum, and qHash hashes an icon through its raw name.
 */
#include "DesignSystem/Icons/TIcon.h"

#include <QHash>

#include <iterator>

namespace {
struct Entry
{
    // One row per case: the case itself, its raw value, and its theme name, which may be empty.
    TIcon icon;
    const char *raw;
    const char *theme;
};

// Adwaita has no fitting icon for the entries with an empty theme name.
constexpr Entry kTable[] = {
    { TIcon::mic, "mic", "audio-input-microphone-symbolic" },
    { TIcon::micFill, "mic.fill", "audio-input-microphone-symbolic" },
    { TIcon::video, "video.fill", "camera-video-symbolic" },
    { TIcon::gear, "gearshape", "emblem-system-symbolic" },
    { TIcon::history, "clock.arrow.circlepath", "document-open-recent-symbolic" },
    { TIcon::sparkle, "sparkles", "" },
    { TIcon::lock, "lock", "changes-prevent-symbolic" },
    { TIcon::info, "info.circle", "help-about-symbolic" },
    { TIcon::waveform, "waveform", "" },
    { TIcon::check, "checkmark", "object-select-symbolic" },
    { TIcon::xMark, "xmark", "window-close-symbolic" },
    { TIcon::eye, "eye", "view-reveal-symbolic" },
    { TIcon::eyeSlash, "eye.slash", "view-conceal-symbolic" },
    { TIcon::copy, "doc.on.doc", "edit-copy-symbolic" },
    { TIcon::trash, "trash", "user-trash-symbolic" },
    { TIcon::search, "magnifyingglass", "system-search-symbolic" },
    { TIcon::chevDown, "chevron.down", "go-down-symbolic" },
    { TIcon::chevRight, "chevron.right", "go-next-symbolic" },
    { TIcon::chevUpDown, "chevron.up.chevron.down", "" },
    { TIcon::arrow, "arrow.right", "" },
    { TIcon::paste, "doc.on.clipboard", "edit-paste-symbolic" },
    { TIcon::globe, "globe", "" },
    { TIcon::bolt, "bolt.fill", "" },
    { TIcon::speaker, "speaker.wave.2", "audio-volume-medium-symbolic" },
    { TIcon::accessibility, "figure.stand", "preferences-desktop-accessibility-symbolic" },
    { TIcon::inputMon, "rectangle.dashed.and.paperclip", "input-keyboard-symbolic" },
    { TIcon::command, "command", "" },
    { TIcon::plus, "plus", "list-add-symbolic" },
    { TIcon::link, "link", "" },
    { TIcon::calendar, "calendar", "x-office-calendar-symbolic" },
    { TIcon::person, "person", "avatar-default-symbolic" },
    { TIcon::folder, "folder", "folder-symbolic" },
};

constexpr bool tableInOrder()
{
    // Holds when row i stores the case whose value is i; that is what lets entry() index the table
    // by enum value.
    for (size_t i = 0; i < std::size(kTable); ++i) {
        if (size_t(kTable[i].icon) != i)
            return false;
    }
    return true;
}
// Fails the build when a row is missing, extra or out of place. 32 is the number of cases the enum
// declares, so adding a case means adding its row in the same position and raising this count.
static_assert(std::size(kTable) == 32 && tableInOrder());

// Valid for declared cases only; the row-order check above guarantees that each one finds its own
// row.
const Entry &entry(TIcon icon) { return kTable[size_t(icon)]; }
} // namespace

namespace TIcons {

QString rawValue(TIcon icon) { return QString::fromLatin1(entry(icon).raw); }

std::optional<TIcon> fromRawValue(const QString &raw)
{
    // Linear scan over the 32 rows with an exact, case-sensitive comparison. The raw values in the
    // table are all distinct, so at most one row can match.
    for (const Entry &e : kTable) {
        if (raw == QLatin1String(e.raw))
            return e.icon;
    }
    return std::nullopt;
}

const QList<TIcon> &all()
{
    // Built on the first call only, in table order, which the static check makes the declaration
    // order.
    static const QList<TIcon> icons = [] {
        QList<TIcon> list;
        for (const Entry &e : kTable)
            list.append(e.icon);
        return list;
    }();
    return icons;
}

QString themeName(TIcon icon) { return QString::fromLatin1(entry(icon).theme); }

} // namespace TIcons

// Hashes through the raw name, so equal icons always give equal hashes.
size_t qHash(TIcon icon, size_t seed) { return qHash(TIcons::rawValue(icon), seed); }
