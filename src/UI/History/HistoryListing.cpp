/*
 * Turns the store's list into what the history screen shows. filtered applies the time window and
 * the search, and groupedByDay splits the result into labelled day groups. Both take now as an
 * argument, so their results depend only on what they are given.
 */
#include "UI/History/HistoryListing.h"

#include "UI/History/HistoryFormat.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace HistoryListing {

// These texts are both the option labels and the keys that filtered compares against.
QString filterToday() { return QStringLiteral("Сегодня"); }
QString filterWeek() { return QStringLiteral("7 дней"); }
QString filterAll() { return QStringLiteral("Всё"); }

QStringList filterOptions() { return { filterToday(), filterWeek(), filterAll() }; }

QList<HistoryItem> filtered(
    const QList<HistoryItem> &items, const QString &filter, const QString &search, const QDateTime &now)
{
    // -1 means no window; this applies to "Всё" and to any filter text not matched below.
    qint64 windowMs = -1;
    if (filter == filterToday())
        windowMs = 86400LL * 1000;
    else if (filter == filterWeek())
        windowMs = 604800LL * 1000;

    QList<HistoryItem> out;
    out.reserve(items.size());
    for (const HistoryItem &item : items) {
        // Example: at 12:00, a dictation from 12:00 the day before is exactly 86400000 ms old, so
        // "Сегодня" drops it. A future date gives a negative span and passes.
        if (windowMs >= 0 && item.date.msecsTo(now) >= windowMs)
            continue;
        if (!search.isEmpty() && !item.cleanedText.contains(search, Qt::CaseInsensitive))
            continue;
        out.append(item);
    }
    return out;
}

QList<HistoryDayGroup> groupedByDay(const QList<HistoryItem> &items, const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    const QDate yesterday = today.addDays(-1);

    QList<HistoryDayGroup> groups;
    // This maps each day to its group's position, so a day met again appends to its group, and
    // items keep their input order inside it.
    QHash<QDate, qsizetype> index;
    for (const HistoryItem &item : items) {
        const QDate day = item.date.toLocalTime().date();
        auto it = index.constFind(day);
        if (it == index.constEnd()) {
            QString label;
            if (day == today)
                label = QStringLiteral("Сегодня");
            else if (day == yesterday)
                label = QStringLiteral("Вчера");
            else if (day.year() == today.year())
                label = HistoryFormat::russianDayMonth(day);
            else
                label = HistoryFormat::russianDayMonth(day) + QLatin1Char(' ') + QString::number(day.year());
            it = index.insert(day, groups.size());
            groups.append(HistoryDayGroup { label, day, {} });
        }
        groups[*it].items.append(item);
    }

    // Today ranks 0, yesterday 1 and any other day 2.
    const auto rank = [&](const HistoryDayGroup &g) { return g.date == today ? 0 : g.date == yesterday ? 1 : 2; };
    std::stable_sort(groups.begin(), groups.end(), [&](const HistoryDayGroup &a, const HistoryDayGroup &b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb;
        // A rank below 2 belongs to a single day, so two groups with it are the same group and
        // must compare as not less.
        if (ra < 2)
            return false;
        // Other days are ordered by their first item in input order, newest first. A group is made
        // together with its first item, so first() always exists, and stable_sort keeps input
        // order on ties.
        return a.items.first().date > b.items.first().date;
    });
    return groups;
}

} // namespace HistoryListing
