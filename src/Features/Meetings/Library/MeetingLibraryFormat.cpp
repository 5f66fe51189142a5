/*
 * Turns a meeting record into the texts, badge and colours of its card, as free functions with no
 * state of their own. metaLine joins metaParts, which gathers durationText, speakersText and
 * languageText. badge and thirdLine each return the first case that applies. primaryAction takes
 * the disk check from its caller, and formatTime takes the current moment as an argument, so a
 * fixed `now` gives repeatable labels.
 */
#include "Features/Meetings/Library/MeetingLibraryFormat.h"

#include <QLocale>

namespace MeetingLibraryFormat {

QString plural(qint64 n, const QString &one, const QString &few, const QString &many)
{
    // The sign does not change the form; the magnitude is taken without overflow.
    const quint64 a = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    const quint64 lastTwo = a % 100;
    const quint64 last = a % 10;
    // The teens test must come before the last-digit tests: 112 has last digit 2 but lastTwo 12,
    // so it gives many; 21 has lastTwo 21 and last 1, so it gives one; -3 is taken as 3 and gives
    // few.
    if (lastTwo >= 11 && lastTwo <= 14)
        return many;
    if (last == 1)
        return one;
    if (last >= 2 && last <= 4)
        return few;
    return many;
}

QString durationText(qint64 seconds)
{
    // A negative length can only come from a damaged record: it shows as unknown.
    if (seconds <= 0)
        return QStringLiteral("—");
    // Leftover seconds below a minute are dropped: 3725 gives hours 1 and minutes (3725 % 3600) /
    // 60 = 2, so "1 ч 2 мин", while 59 gives "0 мин".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    if (hours == 0)
        return QStringLiteral("%1 мин").arg(minutes);
    return QStringLiteral("%1 ч %2 мин").arg(hours).arg(minutes);
}

std::optional<QString> speakersText(std::optional<qint64> count)
{
    // A count of 0 or less is treated like an absent one; 3 gives "3 спикера".
    if (!count || *count < 1)
        return std::nullopt;
    return QStringLiteral("%1 %2").arg(*count).arg(
        plural(*count, QStringLiteral("спикер"), QStringLiteral("спикера"), QStringLiteral("спикеров")));
}

std::optional<QString> languageText(const std::optional<QString> &language)
{
    if (!language)
        return std::nullopt;
    // A present but empty code still returns a value, so metaParts adds it as a part.
    return language->toUpper();
}

QStringList metaParts(const MeetingRecord &record)
{
    // The duration part is always there, even as "—", so the list is never empty.
    QStringList parts { durationText(record.durationSeconds) };
    if (auto speakers = speakersText(record.detectedSpeakers))
        parts << *speakers;
    if (auto language = languageText(record.language))
        parts << *language;
    return parts;
}

// Example: 3725 s, 2 speakers and "ru" give "1 ч 2 мин · 2 спикера · RU".
QString metaLine(const MeetingRecord &record) { return metaParts(record).join(QStringLiteral(" · ")); }

Badge badge(const MeetingRecord &record)
{
    if (record.isPendingUpload())
        return { QStringLiteral("ЖДЁМ СЕТЬ"), BadgeTone::orange };
    // Each enumerated status returns inside the switch, so only a value outside them reaches the
    // line after it.
    switch (record.status) {
    case MeetingStatus::UPLOADING:
        return { QStringLiteral("ЗАГРУЗКА"), BadgeTone::blue };
    case MeetingStatus::QUEUED:
        return { QStringLiteral("В ОЧЕРЕДИ"), BadgeTone::orange };
    case MeetingStatus::TRANSCRIBING:
        return { QStringLiteral("ОБРАБОТКА"), BadgeTone::orange };
    case MeetingStatus::SUMMARIZING:
        return { QStringLiteral("САММАРИ"), BadgeTone::orange };
    case MeetingStatus::DONE:
        return { QStringLiteral("ГОТОВО"), BadgeTone::green };
    case MeetingStatus::FAILED:
        return { QStringLiteral("ОШИБКА"), BadgeTone::red };
    case MeetingStatus::EXPIRED:
        return { QStringLiteral("ИСТЕКЛО"), BadgeTone::gray };
    }
    // A value outside the enumeration (a damaged record in memory) reads as expired.
    return { QStringLiteral("ИСТЕКЛО"), BadgeTone::gray };
}

QColor badgeColor(BadgeTone tone, bool dark)
{
    switch (tone) {
    case BadgeTone::blue:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case BadgeTone::orange:
        return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
    case BadgeTone::green:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x28, 0xA7, 0x45);
    case BadgeTone::red:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
    // Gray has no colour of its own here: it breaks out to the shared fallback below, which also
    // serves any value outside the enumeration.
    case BadgeTone::gray:
        break;
    }
    return dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x8E, 0x8E, 0x93);
}

ThirdLine thirdLine(const MeetingRecord &record)
{
    // A summary with empty text does not count, so the pending hint or the failure can still show.
    if (record.summary && !record.summary->text.isEmpty())
        return { ThirdLineKind::summary, record.summary->text };
    if (record.isPendingUpload())
        return { ThirdLineKind::pendingHint, QStringLiteral("Загрузим на обработку, как появится интернет") };
    // A failed record with no message falls through to the default: kind none and empty text.
    if (record.status == MeetingStatus::FAILED && record.failureMessage)
        return { ThirdLineKind::failure, *record.failureMessage };
    return {};
}

CardPrimaryAction primaryAction(const MeetingRecord &record, bool hasLocalAudio)
{
    // A failed record without local audio is not offered a resubmit; it gets retryUpload only if
    // it is also pending upload, otherwise no entry.
    if (record.status == MeetingStatus::FAILED && hasLocalAudio)
        return CardPrimaryAction::resubmit;
    if (record.isPendingUpload())
        return CardPrimaryAction::retryUpload;
    return CardPrimaryAction::none;
}

QString formatTime(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid())
        return QStringLiteral("—");
    // Both moments are moved to local time before their calendar days are compared, so the day
    // shown follows the machine's time zone.
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Сегодня в ") + local.toString(QStringLiteral("HH:mm"));
    // Yesterday is the previous calendar day, not the last 24 hours: 23:50 of the day before, seen
    // at 00:10, reads "Вчера в 23:50".
    if (day == today.addDays(-1))
        return QStringLiteral("Вчера в ") + local.toString(QStringLiteral("HH:mm"));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // A date later than today in the same year also takes this form; dates in other years drop the
    // time.
    if (day.year() == today.year())
        return russian.toString(local, QStringLiteral("d MMMM 'в' HH:mm"));
    return russian.toString(local, QStringLiteral("d MMM yyyy"));
}

} // namespace MeetingLibraryFormat
