/*
 * Builds the main window around a throwaway history file, a navigator and a permission manager,
 * then checks the sidebar's navigation and account loading, the ways the settings overlay closes,
 * permission polling while shown, the update banner, the minimum size, and rendered screenshots
 * whose pixels are compared with colours composited from the theme. makeWindow tears down and
 * rebuilds all four owned objects for each test, and cleanup destroys them window first, because
 * the window holds pointers to the others. pinClock works only after makeWindow and only while the
 * history screen exists. initTestCase installs fake probes with the three main permissions granted
 * and makes motion instant.
 */
#include "Fixture.h"
#include "PixelProbe.h"
#include "TestSupport.h"

#include "Core/Probes/PermissionManager.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TCard.h"
#include "DesignSystem/Controls/TIconBtn.h"
#include "DesignSystem/Controls/TSegmented.h"
#include "DesignSystem/Controls/UpdateBanner.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TTheme.h"
#include "FakePermissionProbe.h"
#include "FakeSystemAppearance.h"
#include "Features/Meetings/Dictaphone/NotesScreenContent.h"
#include "Features/Meetings/Library/MeetingsScreenContent.h"
#include "Storage/History/HistoryStore.h"
#include "UI/History/ExpandedActionBar.h"
#include "UI/History/ExpandedHistoryItem.h"
#include "UI/History/HistoryDayList.h"
#include "UI/History/HistoryHeader.h"
#include "UI/History/HistoryRow.h"
#include "UI/History/HistoryView.h"
#include "UI/Settings/SettingsSheet.h"
#include "UI/Shell/AppNavigator.h"
#include "UI/Shell/MainWindowView.h"
#include "UI/Shell/SettingsOverlay.h"
#include "UI/Shell/Sidebar.h"
#include "UI/Shell/SidebarBottomRow.h"
#include "UI/Shell/SidebarNavItem.h"

#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>

#include <memory>

namespace {
// Fixed "now" for the sample data and the pinned history clock; with 12 March at noon, the day
// headers come out as today, yesterday, 8 March and 3 March.
const QDateTime kNow(QDate(2025, 3, 12), QTime(12, 0));
// Desktop colour behind the window, one per theme, used both when rendering and when compositing
// expected colours.
const QColor kDesktopDark(0x20, 0x24, 0x28);
const QColor kDesktopLight(0xE4, 0xE8, 0xEC);

// Screenshots are written beside the test executable.
QString pngPath(const QString &name) { return QDir(QCoreApplication::applicationDirPath()).filePath(name); }

// Sidebar account callbacks: the first two report fixed answers and the third counts load requests
// through `calls`, which must outlive the sidebar that holds it.
Sidebar::Account account(bool loggedIn, bool hasUser, int *calls)
{
    // loggedIn and hasUser are captured by value, so they cannot change during a sidebar's
    // lifetime.
    return { [=] { return loggedIn; }, [=] { return hasUser; }, [calls] { ++*calls; } };
}

// Colour of a rounded fill laid over the window colour on the desktop.
QColor onWindow(const QColor &fill, bool dark)
{
    // Expected colours stack two layers: the theme's window background over the desktop, then the
    // fill over that, so onWindow(Qt::transparent, dark) is the bare window colour.
    const QColor desktop = dark ? kDesktopDark : kDesktopLight;
    return probe::over(fill, probe::over(TTheme(dark).windowBg(), desktop));
}
} // namespace

class WindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Members are destroyed in reverse declaration order, so the window, declared last, goes
    // before the store, navigator and permission manager it points to.
    std::unique_ptr<HistoryStore> m_store;
    std::unique_ptr<AppNavigator> m_nav;
    std::unique_ptr<PermissionManager> m_perms;
    std::unique_ptr<MainWindowView> m_window;
    // Counts the window sidebar's account loads; makeWindow resets it to zero.
    int m_accountLoads = 0;

    // Resets the old window before replacing the objects it points to; the default size is
    // 1040×700.
    MainWindowView *makeWindow(const QList<HistoryItem> &items, QSize size = QSize(1040, 700))
    {
        m_window.reset();
        // Mixing the object address with rand() gives each call a new file name in the temporary
        // directory, so a test does not read history left by an earlier one.
        m_store
            = std::make_unique<HistoryStore>(m_dir.filePath(QStringLiteral("h%1.json").arg(qintptr(this) ^ rand())));
        // Fill the store before the window is built so the history screen shows these items when
        // it is created.
        fixture::fill(*m_store, items);
        m_nav = std::make_unique<AppNavigator>();
        m_perms = std::make_unique<PermissionManager>();
        m_accountLoads = 0;
        m_window = std::make_unique<MainWindowView>(MainWindowView::Environment {
            m_nav.get(), m_perms.get(), m_store.get(), account(true, true, &m_accountLoads) });
        m_window->resize(size);
        // Keep the real pointer off the window, so only what a test hovers is hovered.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            QCursor::setPos(screen->geometry().bottomRight());
        return m_window.get();
    }

    // Pins the history clock to kNow so relative day labels stay fixed; does nothing when the
    // history screen is not present.
    void pinClock()
    {
        if (HistoryView *h = m_window->historyView())
            h->setClock([] { return kNow; });
    }

private Q_SLOTS:
    // Runs once before every test: fakes with microphone, accessibility and input monitoring
    // granted, so the sidebar starts in the all-connected state, and instant motion so animated
    // changes settle without waiting.
    void initTestCase()
    {
        fixture::installFakes(true);
        fixture::probe().setMicrophone(true);
        fixture::probe().setAccessibility(true);
        fixture::probe().setInputMonitoring(true);
        TMotion::setInstant(true);
        QVERIFY(m_dir.isValid());
    }

    // Destroys the window before the objects it refers to.
    void cleanup()
    {
        m_window.reset();
        m_perms.reset();
        m_nav.reset();
        m_store.reset();
    }

    // Eight rows from three bits: bit 0 is the microphone, bit 1 accessibility, bit 2 input
    // monitoring. For example bits = 5 grants microphone and input monitoring, not accessibility,
    // so "all" is false; only bits = 7 sets it.
    void permissionRow_data()
    {
        QTest::addColumn<bool>("mic");
        QTest::addColumn<bool>("ax");
        QTest::addColumn<bool>("im");
        QTest::addColumn<bool>("all");
        for (int bits = 0; bits < 8; ++bits) {
            const bool mic = bits & 1, ax = bits & 2, im = bits & 4;
            QTest::addRow("mic=%d ax=%d im=%d", mic, ax, im) << mic << ax << im << (bits == 7);
        }
    }
    // Screen capture is set opposite to "all" to show it has no effect on the row. The three
    // grants are set back at the end so later tests start fully granted.
    void permissionRow()
    {
        QFETCH(bool, mic);
        QFETCH(bool, ax);
        QFETCH(bool, im);
        QFETCH(bool, all);
        fixture::probe().setMicrophone(mic);
        fixture::probe().setAccessibility(ax);
        fixture::probe().setInputMonitoring(im);
        fixture::probe().setScreenCapture(!all); // plays no part
        AppNavigator nav;
        PermissionManager perms;
        int loads = 0;
        Sidebar sidebar(false, nav, perms, account(false, false, &loads));
        // The row is read after refresh(), which is when the manager takes the probe's current
        // answers.
        perms.refresh();
        SidebarBottomRow *row = sidebar.permissionRow();
        // Expected colours come from the light theme.
        const TTheme t(false);
        QCOMPARE(row->label(), all ? QStringLiteral("Всё подключено") : QStringLiteral("Нужны разрешения"));
        QCOMPARE(row->rowIcon(), all ? TIcon::check : TIcon::lock);
        QCOMPARE(row->iconColor(), all ? t.green() : t.amber());
        fixture::probe().setMicrophone(true);
        fixture::probe().setAccessibility(true);
        fixture::probe().setInputMonitoring(true);
    }

    // The expected count per appearance: only a signed-in account with no user loaded asks for a
    // load.
    void accountLoadOnAppear_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("hasUser");
        QTest::addColumn<int>("loads");
        QTest::newRow("signed in, account missing") << true << false << 1;
        QTest::newRow("signed in, account loaded") << true << true << 0;
        QTest::newRow("signed out") << false << false << 0;
    }
    void accountLoadOnAppear()
    {
        QFETCH(bool, loggedIn);
        QFETCH(bool, hasUser);
        QFETCH(int, loads);
        AppNavigator nav;
        PermissionManager perms;
        int calls = 0;
        Sidebar sidebar(false, nav, perms, account(loggedIn, hasUser, &calls));
        QCOMPARE(calls, 0); // nothing before it appears
        // The load is asked for on showing, not at construction.
        sidebar.show();
        QCOMPARE(calls, loads);
        sidebar.hide();
        sidebar.show(); // each appearance asks once more
        QCOMPARE(calls, 2 * loads);
    }

    // The sidebar lists four screens in a fixed order with History selected first. Leaving a
    // screen destroys it, so returning builds a new one with the default filter.
    void sidebarNavigatesAndScreensStartAfresh()
    {
        MainWindowView *w = makeWindow(fixture::sample(kNow));
        w->show();
        Sidebar *sidebar = w->sidebar();
        QCOMPARE(sidebar->navItems().size(), 4);
        QStringList labels;
        for (SidebarNavItem *item : sidebar->navItems())
            labels << item->label();
        QCOMPARE(labels, (QStringList { "История", "Созвоны", "Встречи", "Заметки" }));
        QVERIFY(sidebar->navItems().at(0)->selected());

        // A QPointer becomes null when the screen is destroyed, which lets the test observe that.
        QPointer<HistoryView> first = w->historyView();
        // A non-default filter, so a rebuilt screen can be told apart by its filter being back on
        // the default.
        first->setFilter(QStringLiteral("Всё"));

        QTest::mouseClick(sidebar->navItems().at(1), Qt::LeftButton);
        QCOMPARE(m_nav->screen(), MainScreen::meetings);
        QVERIFY(qobject_cast<MeetingsScreenContent *>(w->screenWidget()));
        QVERIFY(!sidebar->navItems().at(0)->selected());
        QVERIFY(sidebar->navItems().at(1)->selected());

        QTest::mouseClick(sidebar->navItems().at(3), Qt::LeftButton);
        QVERIFY(qobject_cast<NotesScreenContent *>(w->screenWidget()));

        QTest::mouseClick(sidebar->navItems().at(0), Qt::LeftButton);
        // QTRY waits because the old screen may be destroyed on a later event-loop turn.
        QTRY_VERIFY(!first); // the old screen is gone...
        QCOMPARE(w->historyView()->filter(), QStringLiteral("Сегодня")); // ...and the new one starts afresh

        // The permission row opens settings on the permissions tab; the settings row opens it on
        // general.
        QTest::mouseClick(sidebar->permissionRow(), Qt::LeftButton);
        QVERIFY(m_nav->showSettingsSheet());
        QCOMPARE(m_nav->settingsTab(), QStringLiteral("permissions"));
        m_nav->closeSettings();
        QTest::mouseClick(sidebar->settingsRow(), Qt::LeftButton);
        QVERIFY(m_nav->showSettingsSheet());
        QCOMPARE(m_nav->settingsTab(), QStringLiteral("general"));
    }

    // Four ways the overlay must close; each row starts with the overlay open on the "about" tab.
    void settingsOverlayCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("backdrop click") << "backdrop";
        QTest::newRow("escape") << "escape";
        QTest::newRow("sheet's close button") << "close";
        QTest::newRow("a screen opener") << "opener";
    }
    void settingsOverlayCloses()
    {
        QFETCH(QString, how);
        MainWindowView *w = makeWindow({});
        // Settings are opened before the window is shown, to check the overlay appears with it.
        m_nav->openSettings(QStringLiteral("about"));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        SettingsOverlay *overlay = w->settingsOverlay();
        QVERIFY(overlay->isVisible()); // opened on a page before the window appeared
        QCOMPARE(overlay->geometry(), w->rect());
        QCOMPARE(overlay->sheet()->shownTab(), QStringLiteral("about"));
        // The sheet is 760×600 capped by the window; with the default 1040×700 window it stays
        // 760×600.
        QCOMPARE(overlay->sheet()->size(), QSize(760, 600).boundedTo(w->size()));

        // A click on the sheet is the sheet's own.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->sheetRect().center());
        QVERIFY(m_nav->showSettingsSheet());

        if (how == QLatin1String("backdrop")) {
            // (5,5) lies on the backdrop, outside the smaller, centred sheet.
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        } else if (how == QLatin1String("escape")) {
            // Escape reaches the window only once it is active.
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w, Qt::Key_Escape);
        } else if (how == QLatin1String("close")) {
            QTest::mouseClick(overlay->sheet()->closeButton(), Qt::LeftButton);
        } else {
            // Opening a screen through the navigator closes the overlay.
            m_nav->openNotes();
        }
        QVERIFY(!m_nav->showSettingsSheet());
        QTRY_VERIFY(!overlay->isVisible());
        // Closing keeps the last tab.
        QCOMPARE(m_nav->settingsTab(), QStringLiteral("about"));
    }

    // While shown, the window polls accessibility: once on appearing, then repeatedly, and a
    // revoked grant turns the row to the needs-permissions label. Once hidden, the count must stop
    // growing.
    void permissionsStayFreshWhileShown()
    {
        MainWindowView *w = makeWindow({});
        FakePermissionProbe &probe = fixture::probe();
        probe.clearCalls();
        w->show();
        QCOMPARE(probe.count(QStringLiteral("ax")), 1); // on appearing
        QTRY_VERIFY_WITH_TIMEOUT(probe.count(QStringLiteral("ax")) >= 3, 8000);
        QCOMPARE(w->sidebar()->permissionRow()->label(), QStringLiteral("Всё подключено"));
        probe.setAccessibility(false); // revoked in the desktop's settings
        QTRY_COMPARE_WITH_TIMEOUT(w->sidebar()->permissionRow()->label(), QStringLiteral("Нужны разрешения"), 8000);
        // Restore the grant so later tests start granted.
        probe.setAccessibility(true);

        w->hide();
        const int afterHide = probe.count(QStringLiteral("ax"));
        QTest::qWait(3200); // two periods: nothing may tick while hidden
        QCOMPARE(probe.count(QStringLiteral("ax")), afterHide);
    }

    // The banner is hidden or not yet created until an update is offered; then it sits at (24,16)
    // and pushes the screen below it, and each button calls its callback once. Clearing the offer
    // hides it and the screen returns to the top.
    void updateBannerFollowsTheOffer()
    {
        MainWindowView *w = makeWindow(fixture::sample(kNow));
        int installs = 0, skips = 0;
        w->onInstallUpdate = [&] { ++installs; };
        w->onSkipUpdate = [&] { ++skips; };
        w->show();
        // The banner may not exist before the first offer.
        QVERIFY(!w->updateBanner() || !w->updateBanner()->isVisible());
        const int screenTop = w->screenWidget()->geometry().top();
        QCOMPARE(screenTop, 0);

        w->setAvailableUpdate(QStringLiteral("1.4.0"));
        QVERIFY(w->updateBanner()->isVisible());
        QVERIFY(w->updateBanner()->titleLabel()->text().contains(QStringLiteral("1.4.0")));
        // QTRY because the screen's move down may be animated or laid out later.
        QTRY_VERIFY(w->screenWidget()->geometry().top() > screenTop);
        const QRect banner = w->updateBanner()->geometry();
        QCOMPARE(banner.left(), 24);
        QCOMPARE(banner.top(), 16);
        QTest::mouseClick(w->updateBanner()->updateButton(), Qt::LeftButton);
        QTest::mouseClick(w->updateBanner()->stayButton(), Qt::LeftButton);
        QCOMPARE(installs, 1);
        QCOMPARE(skips, 1);

        w->setAvailableUpdate(std::nullopt);
        QVERIFY(!w->updateBanner()->isVisible());
        QTRY_COMPARE(w->screenWidget()->geometry().top(), 0);
    }

    // Resizing below the minimum clamps to 760×560; the sidebar stays 232 wide.
    void windowHasItsMinimumSize()
    {
        MainWindowView *w = makeWindow({});
        w->resize(400, 300);
        QCOMPARE(w->size(), QSize(760, 560));
        w->show();
        QCOMPARE(w->sidebar()->width(), 232);
    }

    void screenshot_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    // Renders the window with all history shown and the second row hovered, saves the PNG, then
    // checks geometry, texts and sampled colours against the theme.
    void screenshot()
    {
        QFETCH(bool, dark);
        fixture::appearance().setDark(dark);
        MainWindowView *w = makeWindow(fixture::sample(kNow));
        QCOMPARE(w->dark(), dark);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        pinClock();
        HistoryView *history = w->historyView();
        history->setFilter(QStringLiteral("Всё"));
        // The second shown row is hovered so its tint and copy button can be checked.
        HistoryRow *hovered = history->dayList()->shownRows().at(1);
        fixture::hover(hovered, true);

        const QColor desktop = dark ? kDesktopDark : kDesktopLight;
        const QImage img = probe::render(w, desktop);
        QVERIFY(
            img.save(pngPath(dark ? QStringLiteral("main-window-dark.png") : QStringLiteral("main-window-light.png"))));
        const TTheme t(dark);

        // Geometry: the sidebar column, the divider, the history with its side margins.
        QCOMPARE(w->sidebar()->geometry(), QRect(0, 0, 232, w->height()));
        // 233 is the 232-wide sidebar plus a one-pixel divider; history is inset 24 on each side,
        // and column 232 is sampled for the divider's hairline colour.
        QCOMPARE(w->contentRect().left(), 233);
        const QRect historyRect(history->mapTo(w, QPoint()), history->size());
        QCOMPARE(historyRect.left(), 233 + 24);
        QCOMPARE(historyRect.right(), w->width() - 1 - 24);
        COMPARE_COLOR(img.pixelColor(232, w->height() / 2), onWindow(t.hairline(), dark), 3);

        // What a person reads.
        QStringList headers;
        for (const HistoryDayGroup &g : history->dayList()->groups())
            headers << HistoryDayList::headerLabel(g);
        // The four day groups of the sample data relative to kNow.
        QCOMPARE(headers, (QStringList { "СЕГОДНЯ", "ВЧЕРА", "8 МАРТА", "3 МАРТА" }));
        QVERIFY(history->header()->isWide());
        QCOMPARE(history->dayList()->shownRows().at(0)->tagText(), QStringLiteral("Telegram"));

        // The selected navigation item's fill, left of its icon.
        SidebarNavItem *selected = w->sidebar()->navItems().at(0);
        // Four pixels in from the item's left edge, at mid-height, is left of its icon.
        const QPoint inItem = selected->mapTo(w, QPoint(4, selected->height() / 2));
        COMPARE_COLOR(img.pixelColor(inItem), onWindow(SidebarNavItem::fill(true, false, dark), dark), 3);
        // An unselected one shows the window.
        SidebarNavItem *other = w->sidebar()->navItems().at(2);
        COMPARE_COLOR(
            img.pixelColor(other->mapTo(w, QPoint(4, other->height() / 2))), onWindow(Qt::transparent, dark), 3);

        // The first row's badge in the accent, and the hovered row's tint beside its text.
        HistoryRow *first = history->dayList()->shownRows().at(0);
        // A point five right and 16 down from the badge's top-left; the wider tolerance of 24
        // allows for what the badge draws over its fill.
        const QPoint badge = first->mapTo(w, first->badgeRect().topLeft().toPoint() + QPoint(5, 16));
        COMPARE_COLOR(img.pixelColor(badge), t.accent(), 24);
        // Hover tint: white at 5% in dark, the accent at 6% in light.
        QColor hoverTint = dark ? QColor::fromRgbF(1, 1, 1, 0.05f) : t.accent();
        if (!dark)
            hoverTint.setAlphaF(0.06f);
        COMPARE_COLOR(
            img.pixelColor(hovered->mapTo(w, QPoint(4, hovered->height() / 2))), onWindow(hoverTint, dark), 3);
        QVERIFY(hovered->copyButton()->isVisible());

        // The title is drawn in the text colour: the darkest (light) or brightest (dark) ink is near it.
        const QRect title = history->header()->titleBlockRect().translated(history->header()->mapTo(w, QPoint()));
        const QImage titleImg = img.copy(title);
        const QColor textInk = onWindow(t.text(), dark);
        QVERIFY2(probe::countNear(titleImg, textInk, 40) > 40, "title text not drawn in the text colour");
        // Clear the hover that fixture::hover set.
        fixture::hover(hovered, false);
    }

    // Same dark and light rows as screenshot.
    void screenshotExpanded_data() { screenshot_data(); }
    void screenshotExpanded()
    {
        QFETCH(bool, dark);
        fixture::appearance().setDark(dark);
        MainWindowView *w = makeWindow(fixture::sample(kNow));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        pinClock();
        HistoryView *history = w->historyView();
        history->setFilter(QStringLiteral("Всё"));
        const HistoryItem item = m_store->items().at(3); // the long mail text, 65 s
        // Clicking at (90,20) inside the row opens its expanded view.
        QTest::mouseClick(history->dayList()->rowFor(item.id), Qt::LeftButton, {}, QPoint(90, 20));
        ExpandedHistoryItem *e = history->expandedItem();
        QVERIFY(e);
        // QTRY because the expanded view may appear on a later event-loop turn.
        QTRY_VERIFY(e->isVisible());

        const QColor desktop = dark ? kDesktopDark : kDesktopLight;
        const QImage img = probe::render(w, desktop);
        QVERIFY(img.save(pngPath(dark ? QStringLiteral("expanded-dark.png") : QStringLiteral("expanded-light.png"))));
        const TTheme t(dark);

        QCOMPARE(e->dateLine()->text(), QStringLiteral("8 марта 14:03 · Mail"));
        QCOMPARE(e->figuresLine()->text(), QStringLiteral("01:05 · 14 слов"));
        QCOMPARE(e->rawText()->toPlainText(), item.rawText);

        // The two cards share the width side by side, 12 apart.
        const QRect raw(e->rawCard()->mapTo(w, QPoint()), e->rawCard()->size());
        const QRect clean(e->cleanCard()->mapTo(w, QPoint()), e->cleanCard()->size());
        QCOMPARE(raw.top(), clean.top());
        QVERIFY(qAbs(raw.width() - clean.width()) <= 1);
        // QRect::right() is left + width − 1, so this measures the 12-pixel gap between the cards.
        QCOMPARE(clean.left() - raw.right() - 1, 12);
        // The clean card lies on the accent tint; the raw card does not.
        QColor tint = t.accent();
        // Accent tint at 10% in dark, 6% in light; each card's expected colour is the card fill
        // over its backing over the window, sampled six pixels in from its bottom-left.
        tint.setAlphaF(dark ? 0.10f : 0.06f);
        const QColor cleanBack = probe::over(t.cardBg(), onWindow(tint, dark));
        const QColor rawBack = probe::over(t.cardBg(), onWindow(Qt::transparent, dark));
        COMPARE_COLOR(img.pixelColor(clean.left() + 6, clean.bottom() - 6), cleanBack, 3);
        COMPARE_COLOR(img.pixelColor(raw.left() + 6, raw.bottom() - 6), rawBack, 3);
        // The action bar sits under the cards with the long titles.
        QCOMPARE(e->actionBar()->cleanButton()->title(), QStringLiteral("Копировать чистый"));
        // The action bar begins below the bottom of the clean card.
        QVERIFY(e->actionBar()->mapTo(w, QPoint()).y() > clean.bottom());
    }

    // Fills the store to HistoryStore::maxItems, one item every 1800 s going back from kNow;
    // comparing the shown rows with 200 ties the cap to that number.
    void historyOf200()
    {
        QList<HistoryItem> items;
        for (int i = 0; i < HistoryStore::maxItems; ++i)
            items << fixture::item(
                kNow.addSecs(-i * 1800), QStringLiteral("Диктовка номер %1").arg(i), std::nullopt, i);
        MainWindowView *w = makeWindow(items);
        w->show();
        pinClock();
        HistoryView *history = w->historyView();
        history->setFilter(QStringLiteral("Всё"));
        QCOMPARE(history->dayList()->shownRows().size(), 200);
        // Rows are made without their buttons.
        int withButtons = 0;
        // None of the 200 rows has a copy button yet; the screenshot test shows one only on the
        // hovered row.
        for (HistoryRow *row : history->dayList()->shownRows())
            withButtons += row->copyButton() != nullptr;
        QCOMPARE(withButtons, 0);
        // So many rows overflow the view, so the vertical scroll bar appears.
        QTRY_VERIFY(history->scrollArea()->verticalScrollBar()->isVisible());
        const QImage img = probe::render(w, kDesktopDark);
        QVERIFY(img.save(pngPath(QStringLiteral("history-200.png"))));
    }
};

// Test entry point for this class.
TALVONA_TEST_MAIN(WindowTest)
#include "WindowTest.moc"
