#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The texts of a call card, as pure functions of the record (and of "now" for
// the time label), so that tables can test them.
namespace MeetingLibraryFormat {

// The Russian noun form for a count: `one` for 1, 21, 101…; `few` for 2–4,
// 22–24…; `many` for 0, 5–20, 11–14, 25… (negative counts by their size).
QString plural(qint64 n, const QString &one, const QString &few, const QString &many);

// "—" for no length (0 or less); "M мин" below an hour; "H ч M мин" from one hour on.
QString durationText(qint64 seconds);
// "N спикер" / "N спикера" / "N спикеров"; nothing when absent or below 1.
std::optional<QString> speakersText(std::optional<qint64> count);
// The language code in upper case; an empty code stays empty; nothing when absent.
std::optional<QString> languageText(const std::optional<QString> &language);
// Duration, then speakers and language when present, in that order.
QStringList metaParts(const MeetingRecord &record);
// The meta parts joined by " · ".
QString metaLine(const MeetingRecord &record);

enum class BadgeTone { blue, orange, green, red, gray };
struct Badge
{
    QString text;
    BadgeTone tone = BadgeTone::gray;
    bool operator==(const Badge &) const = default;
};
// The status badge: a pending upload wins over the status.
Badge badge(const MeetingRecord &record);
// The desktop's usual tone of that colour in one appearance.
QColor badgeColor(BadgeTone tone, bool dark);

enum class ThirdLineKind { none, summary, pendingHint, failure };
struct ThirdLine
{
    ThirdLineKind kind = ThirdLineKind::none;
    QString text;
    bool operator==(const ThirdLine &) const = default;
};
// The one line under the meta row: summary, pending hint or failure, first that applies.
ThirdLine thirdLine(const MeetingRecord &record);

// The entry the card menu starts with. `hasLocalAudio` is asked of the disk by
// the caller, once, when the menu opens.
enum class CardPrimaryAction { none, resubmit, retryUpload };
CardPrimaryAction primaryAction(const MeetingRecord &record, bool hasLocalAudio);

// The time label of a card: "Сегодня в HH:mm", "Вчера в HH:mm", "d MMMM в HH:mm"
// within the year of `now`, else "d MMM yyyy"; both in local time.
QString formatTime(const QDateTime &date, const QDateTime &now);

} // namespace MeetingLibraryFormat
