#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// The program's calendar: the local one with weeks starting on Monday.
// Days are QDate values: a day is the same day whatever the time zone and
// daylight-saving shifts do to its start instant. Pure; any thread.
namespace TalvonaCalendar {

// The Monday of the week holding `day`.
QDate weekStart(QDate day);
// The seven days of the week holding `day`, Monday first.
QList<QDate> weekDays(QDate day);
// The month grid of `day`'s month: one empty cell per weekday before the 1st
// (none when it is a Monday, six when a Sunday), then every day of the month.
QList<std::optional<QDate>> monthCells(QDate day);
// "Март 2025": the stand-alone month name, capitalised, and the year.
QString monthTitle(QDate day);

} // namespace TalvonaCalendar

// The state of the calendar card above the dictaphone lists, without its
// drawing: week row or month grid, the shown week or month (`anchor`), and the
// day filter it shares with the list. `today` is passed in by the caller so
// tests fix it. Pure.
struct NoteCalendarState
{
    bool expanded = false; // the stored choice: month grid
    bool autoCollapsed = false; // a month grid folded to a picked day's week
    QDate anchor;
    std::optional<QDate> selected;

    bool monthMode() const { return expanded && !autoCollapsed; }

    // The mode button.
    void toggleMode();
    // A tap on a day cell; returns the new filter.
    std::optional<QDate> tap(QDate day);
    // The arrows: one month in month mode, one week otherwise.
    void shift(int step);
    // The week or month on show holds `today`.
    bool visibleRangeContainsToday(QDate today) const;
    // Whether "Сегодня" is offered.
    bool todayButtonVisible(QDate today) const;
    // "Сегодня": shows today and moves a present filter to it; returns the new filter.
    std::optional<QDate> goToday(QDate today);
    // Any change of the filter, from the card or the list.
    void filterChanged(std::optional<QDate> day);
};

// The stored week/month choice shared by both lists ("dictaphoneCalendarExpanded"),
// with a signal so that every card on screen follows a change. Main thread.
class NoteCalendarPreference : public QObject
{
    Q_OBJECT

public:
    static NoteCalendarPreference &shared();

    bool expanded() const;
    void setExpanded(bool expanded);

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    NoteCalendarPreference() = default;
};
