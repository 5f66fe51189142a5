/*
 * Turns values into the strings the dictaphone sheets show: elapsed time as a clock, upload
 * progress as a percentage, and a Russian label for each meeting status and recording kind. Inputs
 * out of range, such as NaN, infinities or negative numbers, fall back to zero before any
 * formatting.
 */
#include "Features/Meetings/Dictaphone/DictaphoneSheetTexts.h"

#include <cmath>

namespace DictaphoneSheetTexts {

QString formatElapsed(double seconds)
{
    // NaN, infinities and negative numbers become 0, which shows as "00:00"; the fraction is cut
    // off, so 425.9 becomes 425.
    const qint64 s = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (s < 3600)
        return two((s % 3600) / 60) + QLatin1Char(':') + two(s % 60);
    // From an hour on, the hours are not padded: 3723 gives "1:02:03".
    return QString::number(s / 3600) + QLatin1Char(':') + two((s % 3600) / 60) + QLatin1Char(':') + two(s % 60);
}

int uploadPercent(double progress)
{
    if (!std::isfinite(progress) || progress <= 0)
        return 0;
    // Values above 1 are capped, keeping the result within 0 to 100; 0.456 gives 45, because the
    // int conversion truncates.
    return int(std::min(progress, 1.0) * 100);
}

QString serverStatusText(MeetingStatus status)
{
    switch (status) {
    case MeetingStatus::UPLOADING:
        return QStringLiteral("Загрузка…");
    case MeetingStatus::QUEUED:
        return QStringLiteral("В очереди обработки…");
    case MeetingStatus::TRANSCRIBING:
        return QStringLiteral("Распознавание речи…");
    case MeetingStatus::SUMMARIZING:
        return QStringLiteral("Создание протокола…");
    case MeetingStatus::DONE:
        return QStringLiteral("Готово");
    case MeetingStatus::FAILED:
        return QStringLiteral("Ошибка");
    case MeetingStatus::EXPIRED:
        return QStringLiteral("Сессия истекла");
    }
    // Empty only for a value outside the statuses handled above.
    return {};
}

QString recorderTitle(MeetingSource kind)
{
    // Any kind other than inPerson, call included, gets the voice-note title.
    return kind == MeetingSource::inPerson ? QStringLiteral("Очная встреча") : QStringLiteral("Голосовая заметка");
}

QString recorderSubtitle(MeetingSource kind)
{
    return kind == MeetingSource::inPerson
        ? QStringLiteral("Идёт запись встречи. Говорите по очереди — мы разделим спикеров.")
        : QStringLiteral("Идёт запись заметки. Наговорите мысли или задачи.");
}

} // namespace DictaphoneSheetTexts
