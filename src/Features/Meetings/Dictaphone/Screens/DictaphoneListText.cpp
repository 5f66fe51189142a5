/*
 * Pure functions over meeting records that feed the dictaphone lists: filtering by kind and by
 * note day, grouping by note day, and building the day titles, length, speaker count, preview and
 * status badge of each card. Nothing is kept between calls, and the current date only arrives as
 * an argument.
 */
#include "Features/Meetings/Dictaphone/Screens/DictaphoneListText.h"

#include <QLocale>

#include <algorithm>

namespace DictaphoneListText {

QList<MeetingRecord> recordsOf(const QList<MeetingRecord> &store, MeetingSource kind)
{
    QList<MeetingRecord> out;
    for (const MeetingRecord &r : store) {
        if (r.sourceKind() == kind)
            out.append(r);
    }
    return out;
}

QList<DayGroup> groupByNoteDay(const QList<MeetingRecord> &records)
{
    QList<DayGroup> groups;
    // Maps each day to its group's position, so each record finds its group in one lookup while
    // groups keep first-seen order until the final sort.
    QHash<QDate, qsizetype> index;
    for (const MeetingRecord &r : records) {
        const QDate day = r.noteDay().date();
        auto it = index.find(day);
        if (it == index.end()) {
            it = index.insert(day, groups.size());
            groups.append({ day, {} });
        }
        groups[*it].items.append(r);
    }
    // A stable sort keeps the given order between records created at the same moment.
    for (DayGroup &g : groups) {
        std::stable_sort(g.items.begin(), g.items.end(),
            [](const MeetingRecord &a, const MeetingRecord &b) { return a.createdAt > b.createdAt; });
    }
    // Each day has one group, so a plain sort fully orders them, latest day first.
    std::sort(groups.begin(), groups.end(), [](const DayGroup &a, const DayGroup &b) { return a.day > b.day; });
    return groups;
}

QList<MeetingRecord> recordsOn(const QList<MeetingRecord> &records, QDate day)
{
    QList<MeetingRecord> out;
    for (const MeetingRecord &r : records) {
        if (r.noteDay().date() == day)
            out.append(r);
    }
    return out;
}

QString dayTitle(QDate day, QDate today)
{
    // The three relative words are chosen before any date format; a day in today's year leaves out
    // the year.
    if (day == today)
        return QStringLiteral("Сегодня");
    if (day == today.addDays(-1))
        return QStringLiteral("Вчера");
    if (day == today.addDays(1))
        return QStringLiteral("Завтра");
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    return ru.toString(day, day.year() == today.year() ? QStringLiteral("d MMMM") : QStringLiteral("d MMMM yyyy"));
}

QString dayPhrase(QDate day, QDate today)
{
    const QString title = dayTitle(day, today);
    // Recognises the relative words by comparing the title text, so it depends on dayTitle
    // returning exactly these strings.
    if (title == QStringLiteral("Сегодня") || title == QStringLiteral("Вчера") || title == QStringLiteral("Завтра"))
        return title.toLower();
    return title;
}

QString durationText(qint64 d)
{
    // Zero or negative lengths show a dash. 59 gives "59 сек"; 119 gives "1 мин", dropping the
    // seconds; 3725 gives 3725 / 3600 = 1 hour and 125 / 60 = 2 minutes, so "1 ч 2 мин".
    if (d <= 0)
        return QStringLiteral("—");
    if (d < 60)
        return QStringLiteral("%1 сек").arg(d);
    if (d < 3600)
        return QStringLiteral("%1 мин").arg(d / 60);
    return QStringLiteral("%1 ч %2 мин").arg(d / 3600).arg((d % 3600) / 60);
}

QString speakerText(const MeetingRecord &record)
{
    // Calls and voice notes never show speakers, nor does a missing or zero count.
    if (record.sourceKind() != MeetingSource::inPerson || !record.detectedSpeakers || *record.detectedSpeakers < 1)
        return {};
    const qint64 n = *record.detectedSpeakers;
    // Russian plural: 1, 21 спикер; 2-4, 22-24 спикера; else спикеров.
    const qint64 tens = n % 100;
    const qint64 ones = n % 10;
    QString ending = QStringLiteral("ов");
    // Worked: 22 has tens 22 and ones 2, giving "22 спикера"; 12 and 111 end in 12 and 11, fall in
    // 11 to 14 and keep "спикеров"; 21 gives "21 спикер".
    if (tens < 11 || tens > 14) {
        if (ones == 1)
            ending.clear();
        else if (ones >= 2 && ones <= 4)
            ending = QStringLiteral("а");
    }
    return QStringLiteral("%1 спикер%2").arg(n).arg(ending);
}

Preview preview(const MeetingRecord &record)
{
    // A non-empty summary wins even on a failed record; a failed record without a message gets no
    // preview.
    if (record.summary && !record.summary->text.isEmpty())
        return { Preview::Kind::summary, record.summary->text };
    if (record.status == MeetingStatus::FAILED && record.failureMessage)
        return { Preview::Kind::failure, *record.failureMessage };
    return {};
}

Badge statusBadge(MeetingStatus status)
{
    // The desktop's usual named colours, the same in both appearances.
    const QColor blue(0x0A, 0x84, 0xFF);
    const QColor orange(0xFF, 0x9F, 0x0A);
    const QColor green(0x30, 0xD1, 0x58);
    const QColor red(0xFF, 0x45, 0x3A);
    const QColor gray(0x8E, 0x8E, 0x93);
    // Queued, transcribing and summarizing share one colour; the return after the switch covers
    // values outside the listed cases.
    switch (status) {
    case MeetingStatus::UPLOADING:
        return { QStringLiteral("ЗАГРУЗКА"), blue };
    case MeetingStatus::QUEUED:
        return { QStringLiteral("В ОЧЕРЕДИ"), orange };
    case MeetingStatus::TRANSCRIBING:
        return { QStringLiteral("ОБРАБОТКА"), orange };
    case MeetingStatus::SUMMARIZING:
        return { QStringLiteral("САММАРИ"), orange };
    case MeetingStatus::DONE:
        return { QStringLiteral("ГОТОВО"), green };
    case MeetingStatus::FAILED:
        return { QStringLiteral("ОШИБКА"), red };
    case MeetingStatus::EXPIRED:
        return { QStringLiteral("ИСТЕКЛО"), gray };
    }
    return { QStringLiteral("ИСТЕКЛО"), gray };
}

} // namespace DictaphoneListText
