/*
 * Computes Monday-first week and month layouts of dates, moves the calendar card's state through
 * taps, arrows and the today button, and keeps the stored week/month choice. The TalvonaCalendar
 * helpers turn a day into the days to draw. NoteCalendarState uses them to change mode, anchor and
 * filter. NoteCalendarPreference reads and writes one stored flag and signals only when it really
 * changes.
 */
#include "Features/Meetings/Dictaphone/Screens/NoteCalendar.h"

#include "Storage/Settings/UserDefaults.h"

#include <QLocale>

namespace {
const QString kExpandedKey = QStringLiteral("dictaphoneCalendarExpanded");
}

namespace TalvonaCalendar {

QDate weekStart(QDate day)
{
    if (!day.isValid())
        return {};
    // A Wednesday has dayOfWeek 3, so it steps back 2 days; a Monday steps back 0.
    return day.addDays(1 - day.dayOfWeek()); // dayOfWeek: Monday 1 .. Sunday 7
}

QList<QDate> weekDays(QDate day)
{
    QList<QDate> days;
    const QDate monday = weekStart(day);
    if (!monday.isValid())
        return days;
    for (int i = 0; i < 7; ++i)
        days.append(monday.addDays(i));
    return days;
}

QList<std::optional<QDate>> monthCells(QDate day)
{
    QList<std::optional<QDate>> cells;
    if (!day.isValid())
        return cells;
    const QDate first(day.year(), day.month(), 1);
    // March 2025 starts on a Saturday (6), giving five blanks and then 31 days, 36 cells; no
    // blanks are added after the last day.
    for (int i = 1; i < first.dayOfWeek(); ++i)
        cells.append(std::nullopt);
    for (int i = 0; i < first.daysInMonth(); ++i)
        cells.append(first.addDays(i));
    return cells;
}

QString monthTitle(QDate day)
{
    if (!day.isValid())
        return {};
    const QString name = QLocale(QLocale::Russian, QLocale::Russia).standaloneMonthName(day.month());
    const QString capitalised = name.left(1).toUpper() + name.mid(1).toLower();
    return capitalised + u' ' + QString::number(day.year());
}

} // namespace TalvonaCalendar

void NoteCalendarState::toggleMode()
{
    // Uses monthMode() rather than expanded, so a month grid auto-collapsed to a week reopens as a
    // month instead of storing week mode.
    expanded = !monthMode();
    autoCollapsed = false;
}

std::optional<QDate> NoteCalendarState::tap(QDate day)
{
    std::optional<QDate> next;
    // Tapping the selected day again clears the filter. Tapping another day selects it and, in
    // month mode, folds the grid to that day's week. The anchor moves either way.
    if (selected != day) {
        if (monthMode())
            autoCollapsed = true;
        next = day;
    }
    selected = next;
    anchor = day;
    // Clearing the filter undoes the fold, so a stored month choice brings the grid back.
    if (!next)
        autoCollapsed = false;
    return next;
}

void NoteCalendarState::shift(int step)
{
    const QDate moved = monthMode() ? anchor.addMonths(step) : anchor.addDays(7 * step);
    // An invalid result, such as one from an invalid anchor, leaves the anchor unchanged.
    if (moved.isValid())
        anchor = moved;
}

bool NoteCalendarState::visibleRangeContainsToday(QDate today) const
{
    if (!anchor.isValid())
        return true;
    if (monthMode())
        return anchor.year() == today.year() && anchor.month() == today.month();
    return TalvonaCalendar::weekStart(anchor) == TalvonaCalendar::weekStart(today);
}

bool NoteCalendarState::todayButtonVisible(QDate today) const
{
    return !visibleRangeContainsToday(today) || (selected && *selected != today);
}

std::optional<QDate> NoteCalendarState::goToday(QDate today)
{
    anchor = today;
    // An absent filter stays absent; only a present one moves to today.
    if (selected)
        selected = today;
    return selected;
}

void NoteCalendarState::filterChanged(std::optional<QDate> day)
{
    selected = day;
    if (day)
        anchor = *day;
    else
        autoCollapsed = false;
}

NoteCalendarPreference &NoteCalendarPreference::shared()
{
    // Created on first use and never deleted, so it outlives every card connected to its signal.
    static NoteCalendarPreference *instance = new NoteCalendarPreference;
    return *instance;
}

bool NoteCalendarPreference::expanded() const { return UserDefaults::boolValue(kExpandedKey, false); }

void NoteCalendarPreference::setExpanded(bool expanded)
{
    // An unchanged value emits nothing.
    if (expanded == this->expanded())
        return;
    UserDefaults::setValue(kExpandedKey, expanded);
    Q_EMIT expandedChanged(expanded);
}
