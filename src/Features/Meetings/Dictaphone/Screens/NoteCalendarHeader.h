#pragma once

#include "Features/Meetings/Dictaphone/Screens/NoteCalendar.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QAbstractButton;

// The calendar card above the voice-note and in-person lists: a week row or
// a month grid, Monday first, a dot under every day that holds a record, and
// the day filter of the list. The list owns the filter: the card asks for a
// change through onSelect and shows what the list sets with setSelectedDay.
// Interface thread.
class NoteCalendarHeader : public QWidget
{
    Q_OBJECT

public:
    NoteCalendarHeader(bool dark, QWidget *parent = nullptr);

    // The note days of the list's records (dots).
    void setNoteDays(QSet<QDate> days);
    // The list's filter changed (from the card or the list).
    void setSelectedDay(std::optional<QDate> day);
    void setDark(bool dark);

    // The card wants the filter to become this (none: all days).
    std::function<void(std::optional<QDate>)> onSelect;

    const NoteCalendarState &state() const { return m_state; }
    // Today as the card sees it; the local date unless a test fixes it.
    void setTodayProvider(std::function<QDate()> today);

    // For tests: press the card's controls.
    void clickDay(QDate day);
    void clickModeButton();
    void clickArrow(int step);
    void clickToday();
    bool todayButtonShown() const;
    QString titleText() const;
    QString modeToolTip() const;
    QList<QDate> shownDays() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QDate today() const;
    void rebuild();

    bool m_dark;
    NoteCalendarState m_state;
    QSet<QDate> m_noteDays;
    std::function<QDate()> m_today;
    QAbstractButton *m_prev = nullptr;
    QAbstractButton *m_next = nullptr;
    QAbstractButton *m_mode = nullptr;
    QAbstractButton *m_todayButton = nullptr;
    QList<QLabel *> m_weekdayLabels;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_cells;
    QList<QDate> m_shownDays;
};
