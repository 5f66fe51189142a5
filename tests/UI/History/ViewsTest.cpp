/*
 * Widget tests that drive the history view as a user would. Fakes are installed once in
 * initTestCase, and animations are made instant so visibility and geometry can be checked right
 * after each event. Each test builds a fresh store and view through makeView, using a temporary
 * directory and a view clock pinned to kNow, so fixture::sample dates land on fixed days. Tests
 * click filter segments, type keys, hover rows and press buttons. They then check the view's
 * content mode, day headers, clipboard text and the store's saved file.
 */
#include "Fixture.h"
#include "TestSupport.h"

#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TIconBtn.h"
#include "DesignSystem/Controls/TSegmented.h"
#include "DesignSystem/Theme/TMotion.h"
#include "FakeClipboard.h"
#include "Storage/History/HistoryStore.h"
#include "UI/History/EmptyHistoryState.h"
#include "UI/History/ExpandedActionBar.h"
#include "UI/History/ExpandedHistoryItem.h"
#include "UI/History/HistoryDayList.h"
#include "UI/History/HistoryHeader.h"
#include "UI/History/HistoryRow.h"
#include "UI/History/HistorySearchField.h"
#include "UI/History/HistoryView.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>

#include <memory>

namespace {
// Set at noon, so sample's item from 47 minutes back still falls today, and yesterday at 21:40 is
// within a day (14 h 20 min back).
const QDateTime kNow(QDate(2025, 3, 12), QTime(12, 0));

// Builds "label/count" strings such as "8 МАРТА/2", so one comparison checks each group's header
// and its size.
QStringList headerLabels(HistoryDayList *list)
{
    QStringList out;
    for (const HistoryDayGroup &g : list->groups())
        out << HistoryDayList::headerLabel(g) + QLatin1Char('/') + HistoryDayList::headerCount(g);
    return out;
}

// Types text key by key, as a keyboard with any layout would.
void type(QWidget *w, const QString &text)
{
    // Each character is sent as event text with Qt::Key_unknown, so Cyrillic input works without
    // any key mapping.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void clickSegment(TSegmented *segmented, const QString &option)
{
    const int i = segmented->options().indexOf(option);
    // On failure, QVERIFY returns only from this helper. The failure is still recorded, but the
    // caller goes on running.
    QVERIFY(i >= 0);
    QTest::mouseClick(segmented, Qt::LeftButton, {}, segmented->segmentRect(i).center().toPoint());
}
} // namespace

class ViewsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Members are destroyed in reverse order: the view, then the store, then the temporary
    // directory, so the directory is removed last.
    std::unique_ptr<HistoryStore> m_store;
    std::unique_ptr<HistoryView> m_view;

    // The view is reset before the store because it is built on *m_store. The old history.json is
    // removed so each new store starts from an empty file.
    HistoryView *makeView(const QList<HistoryItem> &items, int width = 900, int height = 640)
    {
        m_view.reset();
        m_store.reset();
        QFile::remove(m_dir.filePath(QStringLiteral("history.json")));
        m_store = std::make_unique<HistoryStore>(m_dir.filePath(QStringLiteral("history.json")));
        fixture::fill(*m_store, items);
        m_view = std::make_unique<HistoryView>(*m_store, true, false);
        // The view's clock is pinned so its "today" and relative labels match kNow, not the real
        // time.
        m_view->setClock([] { return kNow; });
        m_view->resize(width, height);
        m_view->show();
        return m_view.get();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Fakes go in once for the whole run, with a light appearance.
        fixture::installFakes(false);
        TMotion::setInstant(true);
        QVERIFY(m_dir.isValid());
    }

    // Tears down after every test, view before store, so no view outlives the store it was built
    // on.
    void cleanup()
    {
        m_view.reset();
        m_store.reset();
    }

    void onlyOldDictationsShowTheEmptyStateUntilAWiderFilter()
    {
        // mid(2) drops the two items from today. removeFirst then drops yesterday's 21:40 item,
        // which the today filter would still admit. What remains is two items on 8 March and one
        // on 3 March, nine days back and so outside "7 дней".
        QList<HistoryItem> items = fixture::sample(kNow).mid(2); // yesterday 21:40 and older
        items.removeFirst(); // keep only the ones over a day old
        HistoryView *view = makeView(items);
        QCOMPARE(view->filter(), QStringLiteral("Сегодня"));
        QCOMPARE(view->content(), HistoryView::Content::empty);
        QCOMPARE(view->emptyState()->titleLabel()->text(), QStringLiteral("Пока ничего не записано"));
        QVERIFY(view->emptyState()->isVisible());

        clickSegment(view->header()->filterControl(), QStringLiteral("7 дней"));
        QCOMPARE(view->filter(), QStringLiteral("7 дней"));
        QCOMPARE(view->content(), HistoryView::Content::list);
        QCOMPARE(headerLabels(view->dayList()), QStringList { QStringLiteral("8 МАРТА/2") });

        clickSegment(view->header()->filterControl(), QStringLiteral("Всё"));
        QCOMPARE(
            headerLabels(view->dayList()), (QStringList { QStringLiteral("8 МАРТА/2"), QStringLiteral("3 МАРТА/1") }));
    }

    void typingNarrowsTheListAndCountsFollow()
    {
        // Under "Всё", the six sample items fall into four days.
        HistoryView *view = makeView(fixture::sample(kNow));
        clickSegment(view->header()->filterControl(), QStringLiteral("Всё"));
        QCOMPARE(headerLabels(view->dayList()), (QStringList { "СЕГОДНЯ/2", "ВЧЕРА/1", "8 МАРТА/2", "3 МАРТА/1" }));

        QLineEdit *edit = view->header()->searchField()->lineEdit();
        // The upper-case query matches "Проверить" because search ignores case, which leaves one
        // item in the 8 March group.
        type(edit, QStringLiteral("ПРОВ"));
        QCOMPARE(view->search(), QStringLiteral("ПРОВ"));
        QStringList shown;
        for (HistoryRow *row : view->dayList()->shownRows())
            shown << row->item().cleanedText.left(9);
        QCOMPARE(shown, (QStringList { QStringLiteral("Проверить") }));
        QCOMPARE(headerLabels(view->dayList()), QStringList { "8 МАРТА/1" });

        // The typed text is appended, making "ПРОВxyz", which matches nothing. The empty state
        // then shows the same title as a history with no items.
        type(edit, QStringLiteral("xyz"));
        QCOMPARE(view->content(), HistoryView::Content::empty);
        QCOMPARE(view->emptyState()->titleLabel()->text(), QStringLiteral("Пока ничего не записано"));

        edit->clear();
        QCOMPARE(view->content(), HistoryView::Content::list);
        QCOMPARE(view->dayList()->shownRows().size(), 6);
    }

    void expandedStaysThroughFilterChangesAndEmptiness()
    {
        HistoryView *view = makeView(fixture::sample(kNow));
        // Row 1 is the item from 47 minutes back. It is clicked near its left side, away from any
        // row button.
        HistoryRow *row = view->dayList()->shownRows().at(1);
        const QUuid id = row->item().id;
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(80, row->height() / 2));
        QCOMPARE(view->content(), HistoryView::Content::expanded);
        QCOMPARE(view->expandedItem()->item().id, id);

        // No longer matching, but something else does: it stays open.
        view->setSearch(QStringLiteral("Привет"));
        // The expanded item itself no longer matches "Привет", yet the view stays expanded because
        // the list is not empty.
        QCOMPARE(view->content(), HistoryView::Content::expanded);
        // Nothing matches: the empty state, with the selection kept...
        view->setSearch(QStringLiteral("ничего такого"));
        QCOMPARE(view->content(), HistoryView::Content::empty);
        QCOMPARE(view->expanded(), std::optional<QUuid>(id));
        // ...and shown again as soon as the list is not empty.
        view->setSearch(QString());
        QCOMPARE(view->content(), HistoryView::Content::expanded);

        QTest::mouseClick(view->expandedItem()->closeButton(), Qt::LeftButton);
        QCOMPARE(view->content(), HistoryView::Content::list);
        QCOMPARE(view->expanded(), std::nullopt);
    }

    void expandedDictationRemovedElsewhereGivesTheList()
    {
        HistoryView *view = makeView(fixture::sample(kNow));
        const QUuid id = m_store->items().at(0).id;
        view->setExpanded(id);
        QCOMPARE(view->content(), HistoryView::Content::expanded);
        // Removing the item through the store, not the view, must still collapse the view and drop
        // the row.
        m_store->remove(id);
        QCOMPARE(view->content(), HistoryView::Content::list);
        QCOMPARE(view->dayList()->rowFor(id), nullptr);
    }

    void rowButtonsFollowThePointerAndAct()
    {
        HistoryView *view = makeView(fixture::sample(kNow));
        HistoryRow *row = view->dayList()->shownRows().at(0);
        // Row 0 is the newest item. Its buttons do not exist before the first hover.
        QCOMPARE(row->copyButton(), nullptr); // made only when needed
        fixture::hover(row, true);
        QVERIFY(row->hover());
        QVERIFY(row->copyButton()->isVisible());
        QVERIFY(row->deleteButton()->isVisible());
        QVERIFY(row->deleteButton()->danger());
        fixture::hover(row, false);
        QVERIFY(!row->copyButton()->isVisible());
        QVERIFY(!row->deleteButton()->isVisible());

        // Copy puts the cleaned text on the clipboard.
        fixture::hover(row, true);
        const HistoryItem copied = row->item();
        QTest::mouseClick(row->copyButton(), Qt::LeftButton);
        QTRY_COMPARE(fixture::clipboard().text(), copied.cleanedText);
        QCOMPARE(view->content(), HistoryView::Content::list); // the button's click is no tap on the row

        // Delete: the last of its day takes the day's group with it, and the file follows.
        HistoryRow *yesterday = view->dayList()->shownRows().at(2);
        const QUuid gone = yesterday->item().id;
        fixture::hover(yesterday, true);
        QTest::mouseClick(yesterday->deleteButton(), Qt::LeftButton);
        QVERIFY(std::none_of(
            m_store->items().cbegin(), m_store->items().cend(), [&](const HistoryItem &i) { return i.id == gone; }));
        // A second store opened on the same path proves the deletion reached the file: six sample
        // items minus one leaves five.
        HistoryStore reread(m_store->filePath());
        QCOMPARE(reread.items().size(), 5);
        QCOMPARE(headerLabels(view->dayList()), QStringList { "СЕГОДНЯ/2" });
        QTest::qWait(0); // the deleted row goes at the next turn of the loop
    }

    void deletingTheLastMatchShowsTheEmptyState()
    {
        // A single item, so deleting it empties the whole list.
        HistoryView *view = makeView(fixture::sample(kNow).mid(0, 1));
        HistoryRow *row = view->dayList()->shownRows().at(0);
        fixture::hover(row, true);
        QTest::mouseClick(row->deleteButton(), Qt::LeftButton);
        QCOMPARE(view->content(), HistoryView::Content::empty);
        QTest::qWait(0);
    }

    void rowShowsOneLineAndItsMeta()
    {
        // The text has two lines, and 59.9 s must show as 0:59.
        HistoryItem multi = fixture::item(kNow.addSecs(-60), QStringLiteral("Первая строка\nвторая строка"),
            QStringLiteral("com.apple.TextEdit"), 59.9);
        HistoryView *view = makeView({ multi });
        HistoryRow *row = view->dayList()->shownRows().at(0);
        // Only the first line is shown, ended by an ellipsis. The time is kNow minus 60 s, and the
        // TextEdit bundle gives the "Заметки" tag.
        QCOMPARE(row->shownText(), QStringLiteral("Первая строка…"));
        QCOMPARE(row->timeText(), QStringLiteral("11:59"));
        QCOMPARE(row->lengthText(), QStringLiteral("0:59"));
        QCOMPARE(row->tagText(), QStringLiteral("Заметки"));
        QCOMPARE(row->height(), HistoryRow::rowHeight());
        QCOMPARE(row->badgeRect().size(), QSizeF(32, 32));
    }

    void expandedItemShowsBothTextsAndActs()
    {
        // The cleaned text holds three words separated by runs of spaces, so the figures line
        // reads "3 слов". It is dated 5 March, outside the default today filter, so the test
        // switches to "Всё" before expanding.
        HistoryItem it = fixture::item(
            QDateTime(QDate(2025, 3, 5), QTime(14, 3)), QStringLiteral("  чистый   текст  тут"), std::nullopt, 65.0);
        it.rawText = QStringLiteral("сырой текст");
        HistoryView *view = makeView({ it });
        clickSegment(view->header()->filterControl(), QStringLiteral("Всё"));
        view->setExpanded(it.id);
        ExpandedHistoryItem *e = view->expandedItem();
        QVERIFY(e);
        QCOMPARE(e->dateLine()->text(), QStringLiteral("5 марта 14:03 · Talvona"));
        QCOMPARE(e->figuresLine()->text(), QStringLiteral("01:05 · 3 слов"));
        QCOMPARE(e->rawText()->toPlainText(), it.rawText);
        QCOMPARE(e->cleanText()->toPlainText(), it.cleanedText);

        ExpandedActionBar *bar = e->actionBar();
        // At the default width, the bar uses long titles, so a copy confirms with "Скопировано!"
        // and not the short "Готово!".
        QCOMPARE(bar->arrangement(), ExpandedActionBar::Arrangement::longTitles);
        QTest::mouseClick(bar->rawButton(), Qt::LeftButton);
        QTRY_COMPARE(fixture::clipboard().text(), it.rawText);
        QCOMPARE(bar->rawButton()->shownTitle(), QStringLiteral("Скопировано!"));
        QTest::mouseClick(bar->cleanButton(), Qt::LeftButton);
        QTRY_COMPARE(fixture::clipboard().text(), it.cleanedText);
        QCOMPARE(view->content(), HistoryView::Content::expanded); // copying leaves it open

        QTest::mouseClick(bar->deleteButton(), Qt::LeftButton);
        QVERIFY(m_store->items().isEmpty());
        QCOMPARE(view->expanded(), std::nullopt);
        QCOMPARE(view->content(), HistoryView::Content::empty);
        QTest::qWait(0);
    }

    void textIsShownAsPlainText()
    {
        // Markup and an ampersand must come back unchanged from the plain-text view, not be
        // rendered as rich text.
        HistoryItem it = fixture::item(kNow.addSecs(-30), QStringLiteral("<b>жирный</b> & <a href='x'>ссылка</a>"));
        HistoryView *view = makeView({ it });
        view->setExpanded(it.id);
        QCOMPARE(view->expandedItem()->cleanText()->toPlainText(), it.cleanedText);
    }

    // Each row sets the width to exactly what one arrangement needs, plus a delta. One pixel too
    // few for long titles falls back to short titles, and one too few for short titles falls back
    // to two rows.
    void actionBarArrangements_data()
    {
        using A = ExpandedActionBar::Arrangement;
        QTest::addColumn<A>("fits"); // the width is what this arrangement needs...
        QTest::addColumn<int>("delta"); // ...plus this
        QTest::addColumn<A>("arrangement");
        QTest::addColumn<QString>("cleanTitle");
        QTest::newRow("roomy") << A::longTitles << 200 << A::longTitles << "Копировать чистый";
        QTest::newRow("long just fits") << A::longTitles << 0 << A::longTitles << "Копировать чистый";
        QTest::newRow("long misses by 1") << A::longTitles << -1 << A::shortTitles << "Чистый";
        QTest::newRow("short just fits") << A::shortTitles << 0 << A::shortTitles << "Чистый";
        QTest::newRow("short misses by 1") << A::shortTitles << -1 << A::twoRows << "Чистый";
    }
    void actionBarArrangements()
    {
        QFETCH(ExpandedActionBar::Arrangement, fits);
        QFETCH(int, delta);
        QFETCH(ExpandedActionBar::Arrangement, arrangement);
        QFETCH(QString, cleanTitle);
        ExpandedActionBar bar(false);
        const int width = bar.widthNeeded(fits) + delta;
        QVERIFY(bar.widthNeeded(ExpandedActionBar::Arrangement::shortTitles)
            < bar.widthNeeded(ExpandedActionBar::Arrangement::longTitles));
        bar.resize(width, 28);
        bar.show();
        QCOMPARE(bar.arrangement(), arrangement);
        QCOMPARE(bar.cleanButton()->title(), cleanTitle);
        const QRect del = bar.deleteButton()->geometry();
        // QRect::right() is left + width - 1, so this puts the delete button flush with the bar's
        // right edge.
        QCOMPARE(del.right(), width - 1); // delete sits at the right
        for (TButton *b : { bar.cleanButton(), bar.rawButton() })
            QVERIFY2(!b->geometry().intersects(del), qPrintable(b->title()));
        if (arrangement == ExpandedActionBar::Arrangement::twoRows) {
            // In two rows, delete moves to the second row: a 28 px first row, a 6 px gap, then
            // another 28 px row.
            QCOMPARE(del.top(), 28 + 6);
            QCOMPARE(bar.height(), 28 + 6 + 28);
        } else {
            QCOMPARE(del.top(), 0);
        }
        // A short title confirms with "Готово!".
        if (arrangement != ExpandedActionBar::Arrangement::longTitles) {
            QTest::mouseClick(bar.cleanButton(), Qt::LeftButton);
            QCOMPARE(bar.cleanButton()->shownTitle(), QStringLiteral("Готово!"));
        }
    }

    void headerTakesTwoLinesWhenNarrow()
    {
        // At 900 px, the header keeps title, search and filter on one line, with the filter flush
        // right and the search field at most 220 px wide.
        HistoryView *view = makeView(fixture::sample(kNow), 900);
        HistoryHeader *header = view->header();
        QVERIFY(header->isWide());
        QVERIFY(header->searchField()->width() <= 220);
        QCOMPARE(header->filterControl()->geometry().right(), header->width() - 1);
        const int wideHeight = header->height();

        view->resize(420, 640);
        // QTRY_VERIFY is used because the header only reflows after the resize is processed.
        QTRY_VERIFY(!header->isWide());
        QVERIFY(header->height() > wideHeight);
        const QRect search = header->searchField()->geometry();
        const QRect filter = header->filterControl()->geometry();
        QCOMPARE(search.left(), 0);
        // In the narrow layout, search starts at the left edge and ends 10 px before the filter,
        // below the title block.
        QCOMPARE(search.right() + 1 + 10, filter.left()); // takes all the width beside the filter
        QVERIFY(search.top() > header->titleBlockRect().bottom());
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(ViewsTest)
#include "ViewsTest.moc"
