#pragma once

#include "Storage/History/HistoryItem.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Dictations of one calendar day, newest first. day is the label shown.
struct HistoryDayGroup
{
    QString day;
    QDate date;
    QList<HistoryItem> items;

    bool operator==(const HistoryDayGroup &) const = default;
};

// What the history screen lists: the time filter, the search and the
// grouping by day. Pure functions of the store's list and the current time.
namespace HistoryListing {

QString filterToday(); // "Сегодня": less than a day old
QString filterWeek(); // "7 дней": less than seven days old
QString filterAll(); // "Всё"
QStringList filterOptions();

// Store order kept. A dictation is dropped when it is not younger than the
// filter's window (a future date always passes) or, for a non-empty search,
// when its cleaned text does not contain the search as typed, ignoring case.
QList<HistoryItem> filtered(
    const QList<HistoryItem> &items, const QString &filter, const QString &search, const QDateTime &now);

// One group per local calendar day: "Сегодня" first, "Вчера" second, then
// the other days ordered by their newest dictation. Days of the current year
// read "5 марта"; days of other years carry the year ("5 марта 2023"), so
// the same date of two years never shares a group.
QList<HistoryDayGroup> groupedByDay(const QList<HistoryItem> &items, const QDateTime &now);

} // namespace HistoryListing
