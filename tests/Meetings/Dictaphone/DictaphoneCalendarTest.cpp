#include "Features/Meetings/Dictaphone/Screens/NoteCalendar.h"
#include "Features/Meetings/Dictaphone/Screens/NoteCalendarHeader.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QTest>

class DictaphoneCalendarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void monthCells_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("leading");
        QTest::addColumn<int>("rows");
        QTest::newRow("starts on Monday") << QDate(2024, 4, 1) << 0 << 5;
        QTest::newRow("starts on Sunday") << QDate(2024, 9, 15) << 6 << 6;
        QTest::newRow("28-day February from Monday") << QDate(2027, 2, 10) << 0 << 4;
        QTest::newRow("31 days from Saturday") << QDate(2025, 3, 31) << 5 << 6;
        QTest::newRow("30 days from Sunday") << QDate(2025, 6, 1) << 6 << 6;
        QTest::newRow("leap February from Thursday") << QDate(2024, 2, 29) << 3 << 5;
    }

    void monthCells()
    {
        QFETCH(QDate, day);
        QFETCH(int, leading);
        QFETCH(int, rows);
        const auto cells = TalvonaCalendar::monthCells(day);
        int blanks = 0;
        while (blanks < cells.size() && !cells[blanks])
            ++blanks;
        QCOMPARE(blanks, leading);
        QCOMPARE(cells.size() - blanks, day.daysInMonth());
        QCOMPARE(*cells[blanks], QDate(day.year(), day.month(), 1));
        QCOMPARE(*cells.last(), QDate(day.year(), day.month(), day.daysInMonth()));
        QCOMPARE(int((cells.size() + 6) / 7), rows);
    }

    void weekAndTitle()
    {
        // A week that crosses the month: the title names the anchor's month.
        const QList<QDate> week = TalvonaCalendar::weekDays(QDate(2025, 3, 31));
        QCOMPARE(week.size(), 7);
        QCOMPARE(week.first(), QDate(2025, 3, 31));
        QCOMPARE(week.last(), QDate(2025, 4, 6));
        QCOMPARE(TalvonaCalendar::weekDays(QDate(2025, 4, 6)).first(), QDate(2025, 3, 31));
        QCOMPARE(TalvonaCalendar::monthTitle(QDate(2025, 3, 31)), QStringLiteral("Март 2025"));
        QCOMPARE(TalvonaCalendar::monthTitle(QDate(2024, 5, 1)), QStringLiteral("Май 2024"));
    }

    void navigation()
    {
        NoteCalendarState s;
        s.expanded = true;
        s.anchor = QDate(2025, 1, 31);
        s.shift(1);
        QCOMPARE(s.anchor, QDate(2025, 2, 28)); // clamped, not rolled into March
        s.expanded = false;
        s.anchor = QDate(2025, 3, 5);
        s.shift(-1);
        QCOMPARE(s.anchor, QDate(2025, 2, 26));
        QCOMPARE(s.anchor.dayOfWeek(), QDate(2025, 3, 5).dayOfWeek());
    }

    // The transitions of the mode and the filter, one script per row.
    void transitions()
    {
        const QDate today(2025, 3, 12);
        NoteCalendarState s;
        s.expanded = true;
        s.anchor = today;
        QVERIFY(s.monthMode());

        // A pick in the month grid folds it to the picked day's week.
        QCOMPARE(s.tap(QDate(2025, 3, 20)), std::optional<QDate>(QDate(2025, 3, 20)));
        QVERIFY(!s.monthMode());
        QVERIFY(s.expanded);
        QVERIFY(s.autoCollapsed);
        QCOMPARE(s.anchor, QDate(2025, 3, 20));
        QVERIFY(s.todayButtonVisible(today)); // another day is selected

        // The mode button from the folded grid goes back to the month.
        NoteCalendarState folded = s;
        folded.toggleMode();
        QVERIFY(folded.monthMode());

        // A tap on the selected day clears the filter and unfolds.
        QCOMPARE(s.tap(QDate(2025, 3, 20)), std::nullopt);
        QVERIFY(s.monthMode());
        QCOMPARE(s.anchor, QDate(2025, 3, 20));
        QVERIFY(!s.todayButtonVisible(today));

        // In week mode a pick leaves the mode alone.
        s.toggleMode();
        QVERIFY(!s.monthMode());
        s.tap(QDate(2025, 3, 13));
        QVERIFY(!s.autoCollapsed);

        // "Сегодня" moves a present filter to today; an absent one stays absent.
        s.shift(3);
        QVERIFY(s.todayButtonVisible(today));
        QCOMPARE(s.goToday(today), std::optional<QDate>(today));
        QCOMPARE(s.anchor, today);
        QVERIFY(!s.todayButtonVisible(today));
        s.filterChanged(std::nullopt);
        s.shift(1);
        QCOMPARE(s.goToday(today), std::nullopt);

        // The list setting a day moves the calendar to it.
        s.filterChanged(QDate(2024, 7, 1));
        QCOMPARE(s.anchor, QDate(2024, 7, 1));
    }

    void headerWidget()
    {
        const QDate today(2025, 3, 12);
        NoteCalendarPreference::shared().setExpanded(false);
        NoteCalendarHeader header(false);
        header.setTodayProvider([today] { return today; });
        std::optional<QDate> asked;
        header.onSelect = [&](std::optional<QDate> day) {
            asked = day;
            header.setSelectedDay(day);
        };
        QCOMPARE(header.shownDays().size(), 7);
        QCOMPARE(header.shownDays().first(), QDate(2025, 3, 10));
        QCOMPARE(header.modeToolTip(), QStringLiteral("Показать весь месяц"));
        QVERIFY(!header.todayButtonShown());

        header.clickModeButton();
        QVERIFY(NoteCalendarPreference::shared().expanded());
        QCOMPARE(header.shownDays().size(), 31);
        QCOMPARE(header.modeToolTip(), QStringLiteral("Свернуть до недели"));

        header.clickDay(QDate(2025, 3, 20));
        QCOMPARE(asked, std::optional<QDate>(QDate(2025, 3, 20)));
        QCOMPARE(header.shownDays().size(), 7);
        QCOMPARE(header.modeToolTip(), QStringLiteral("Показать весь месяц"));
        QVERIFY(NoteCalendarPreference::shared().expanded()); // the stored choice stays
        QVERIFY(header.todayButtonShown());

        // The list clears the filter: the month grid returns.
        header.setSelectedDay(std::nullopt);
        QCOMPARE(header.shownDays().size(), 31);

        // A second card follows the stored choice.
        NoteCalendarHeader other(true);
        QCOMPARE(other.shownDays().size() > 7, true);
        header.clickModeButton();
        QCOMPARE(other.state().monthMode(), false);
        QCOMPARE(header.titleText(), QStringLiteral("Март 2025"));

        // A real click: the card rebuilds its cells from inside that click.
        header.show();
        QAbstractButton *cell = nullptr;
        for (QAbstractButton *b : header.findChildren<QAbstractButton *>()) {
            if (b->accessibleName() == QStringLiteral("2025-03-18") && !b->isHidden())
                cell = b;
        }
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton);
        QCOMPARE(asked, std::optional<QDate>(QDate(2025, 3, 18)));
        QTest::qWait(20);
        QCOMPARE(header.state().selected, std::optional<QDate>(QDate(2025, 3, 18)));
    }
};

TALVONA_TEST_MAIN(DictaphoneCalendarTest)
#include "DictaphoneCalendarTest.moc"
