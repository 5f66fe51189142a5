// The pop-up's content and the controller's opening, closing, actions and
// call banner, drawn offscreen with fake desktop services.

#include "Core/Hotkeys/HotkeyMonitor.h"
#include "Core/Probes/PermissionManager.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TKeyCap.h"
#include "DesignSystem/Controls/UpdateBanner.h"
#include "DesignSystem/Theme/TMotion.h"
#include "DesignSystem/Theme/TTheme.h"
#include "FakeGlobalMouseMonitor.h"
#include "FakeKeyEventSource.h"
#include "FakePermissionProbe.h"
#include "FakeSystemAppearance.h"
#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Dictaphone/DictaphoneCoordinator.h"
#include "PixelProbe.h"
#include "Services/Dictation/PipelineCoordinator.h"
#include "Services/Updates/UpdateService.h"
#include "Storage/Settings/AppSettings.h"
#include "TestSupport.h"
#include "UI/Banners/CallDetectionBannerPanel.h"
#include "UI/Banners/CallDetectionBannerView.h"
#include "UI/Tray/MenuBarController.h"
#include "UI/Tray/MenuBarIconView.h"
#include "UI/Tray/MenuBarPopoverView.h"
#include "UI/Tray/MenuBarPopupPanel.h"
#include "UI/Tray/MenuItemRow.h"
#include "UI/Tray/PopoverTileRow.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using MPhase = MeetingCoordinator::Phase;
using DPhase = DictaphoneCoordinator::Phase;
using MK = MPhase::Kind;
using DK = DPhase::Kind;
using Layout = MenuBarPopoverView::Layout;

// Registering these types lets QTest::addColumn and QFETCH carry them in the data-driven tests
// below, including std::optional<MeetingSource> and the icon's Dictation look.
Q_DECLARE_METATYPE(MPhase)
Q_DECLARE_METATYPE(DPhase)
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(std::optional<MeetingSource>)
Q_DECLARE_METATYPE(MenuBarIconView::Dictation)

namespace {
// Keeps a raw pointer to the mouse monitor after initTestCase moves ownership into
// GlobalMouseMonitor::install, so tests can set refusal, send presses and read the start/stop log.
FakeGlobalMouseMonitor *g_mouse = nullptr;
// Same pattern as g_mouse: the probe is owned by PermissionProbe after install, and this pointer
// lets init and the controller tests set and read its answers.
FakePermissionProbe *g_probe = nullptr;

// Returns the labels of visible MenuItemRow descendants in the order findChildren yields them;
// tests compare whole lists, so that order is the one checked. Hidden rows are skipped, so rows
// kept but hidden for another layout do not count.
QStringList rowLabels(const QWidget *root)
{
    QStringList out;
    for (auto *row : root->findChildren<MenuItemRow *>())
        if (row->isVisible())
            out << row->options().label;
    return out;
}

// Returns the first visible row whose label matches exactly, or nullptr when none does. A hidden
// row with that label is treated as absent.
MenuItemRow *row(const QWidget *root, const QString &label)
{
    for (auto *r : root->findChildren<MenuItemRow *>())
        if (r->isVisible() && r->options().label == label)
            return r;
    return nullptr;
}

// Looks a tile up by object name and skips hidden ones, so a tile that exists but is hidden reads
// as nullptr; the warning and header checks rely on that meaning "not shown".
PopoverTileRow *tile(const QWidget *root, const QString &name)
{
    for (auto *t : root->findChildren<PopoverTileRow *>(name))
        if (t->isVisible())
            return t;
    return nullptr;
}

// UTC start time passed to recording phases; no test compares it.
QDateTime now() { return QDateTime::currentDateTimeUtc(); }
} // namespace

// Qt Test runs initTestCase once, then init and cleanup around every test slot. Each *_data slot
// supplies rows that its test of the same name reads with QFETCH.
class MenuBarPopupTest : public QObject
{
    Q_OBJECT

    QString m_log;
    // Key source handed to every HotkeyMonitor the controller tests build; it lives as long as the
    // test object.
    FakeKeyEventSource m_keys;

    // Each action appends its name and a semicolon to m_log, so one string records which actions
    // fired and in what order. For example, clicking the history row and then the quit row leaves
    // "history;quit;".
    MenuBarPopoverView::Actions loggingActions()
    {
        // The outer lambda fixes the name and returns the closure that logs it; the names are
        // string literals, so the captured pointer stays valid.
        auto log
            = [this](const char *name) { return [this, name] { m_log += QLatin1String(name) + QLatin1Char(';'); }; };
        MenuBarPopoverView::Actions a;
        a.onHistory = log("history");
        a.onMeetings = log("meetings");
        a.onShowInPerson = log("inPerson");
        a.onShowNotes = log("notes");
        a.onSettings = log("settings");
        a.onAbout = log("about");
        a.onOpenPermissions = log("permissions");
        a.onTestRecord = log("test");
        a.onShowOnboarding = log("onboarding");
        a.onQuit = log("quit");
        a.onMeetingStop = log("meetingStop");
        a.onMeetingCancel = log("meetingCancel");
        a.onDictaphoneStop = log("dictaphoneStop");
        a.onDictaphoneCancel = log("dictaphoneCancel");
        return a;
    }

    // Builds the view over the shared meeting, dictaphone and update singletons, so it reflects
    // whatever phases the test set beforehand. The inputs are the key name, the hotkey flag, the
    // im and ax flags, and a last flag that updateBannerButtonsShowWhole fills with dark, so false
    // here gives the light look. Showing the view matters because the helpers only find visible
    // rows and tiles.
    std::unique_ptr<MenuBarPopoverView> popover(bool hotkey = true, bool im = true, bool ax = true)
    {
        MenuBarPopoverView::Inputs in { QStringLiteral("Fn"), hotkey, im, ax, false };
        auto view = std::make_unique<MenuBarPopoverView>(in, loggingActions(), MeetingCoordinator::shared(),
            DictaphoneCoordinator::shared(), UpdateService::shared());
        view->show();
        return view;
    }

    // Same logging as loggingActions, but for the controller's callbacks, so a test can prove that
    // no navigation callback ran by finding m_log empty.
    void fillCallbacks(MenuBarController &c)
    {
        auto log
            = [this](const char *name) { return [this, name] { m_log += QLatin1String(name) + QLatin1Char(';'); }; };
        c.onShowSettings = log("settings");
        c.onShowHistory = log("history");
        c.onShowMeetings = log("meetings");
        c.onShowInPerson = log("inPerson");
        c.onShowNotes = log("notes");
        c.onShowAbout = log("about");
        c.onShowOnboarding = log("onboarding");
        c.onShowPermissions = log("permissions");
        c.onTestRecord = log("test");
        c.onQuit = log("quit");
    }

private slots:
    // Installs the global mouse monitor, appearance and permission probe once, before any view or
    // controller is built. The raw pointers are taken before the unique_ptrs are moved away.
    // TMotion::setInstant(true) is also set once here for the whole run.
    void initTestCase()
    {
        auto mouse = std::make_unique<FakeGlobalMouseMonitor>();
        g_mouse = mouse.get();
        GlobalMouseMonitor::install(std::move(mouse));
        SystemAppearance::install(std::make_unique<FakeSystemAppearance>(false));
        auto probe = std::make_unique<FakePermissionProbe>();
        g_probe = probe.get();
        PermissionProbe::install(std::move(probe));
        TMotion::setInstant(true);
    }

    // Resets the log and the probe and mouse settings before each test, because
    // refusedMonitorStillOpens and other tests change them.
    void init()
    {
        m_log.clear();
        g_mouse->setRefuses(false);
        g_probe->setInputMonitoring(true);
        g_probe->setAccessibility(true);
    }

    // The coordinators and update service are shared singletons that outlive each test. Returning
    // them to idle, no source, zero elapsed and no update keeps one test's phase from changing the
    // next popover's layout.
    void cleanup()
    {
        MeetingCoordinator::shared().setPhase(MPhase::idle());
        DictaphoneCoordinator::shared().setPhase(DPhase::idle());
        DictaphoneCoordinator::shared().setActiveSource(std::nullopt);
        MeetingCoordinator::shared().recorder().setElapsed(0);
        UpdateService::shared().setAvailableUpdate(std::nullopt);
    }

    // Each row gives both coordinators' phases and the active source, then the layout expected,
    // the header title, the label of the row to click and the exact log that click must leave. The
    // title is empty for standard-menu rows because their header is not checked.
    void layouts_data()
    {
        QTest::addColumn<MPhase>("meeting");
        QTest::addColumn<DPhase>("dictaphone");
        QTest::addColumn<std::optional<MeetingSource>>("active");
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("called");
        const std::optional<MeetingSource> none;
        QTest::newRow("idle") << MPhase::idle() << DPhase::idle() << none << Layout::standardMenu << ""
                              << "История"
                              << "history;";
        QTest::newRow("meeting recording") << MPhase::recording(std::nullopt, now()) << DPhase::idle() << none
                                           << Layout::meetingControls << "Идёт запись встречи"
                                           << "Остановить и сохранить"
                                           << "meetingStop;";
        QTest::newRow("meeting countdown")
            << MPhase::countdown(3) << DPhase::idle() << none << Layout::meetingControls << "Подготовка к записи"
            << "Отменить"
            << "meetingCancel;";
        QTest::newRow("meeting processing") << MPhase::processing(MeetingStatus::SUMMARIZING) << DPhase::idle() << none
                                            << Layout::meetingControls << "Обработка созвона…"
                                            << "Открыть созвон"
                                            << "meetings;";
        // A stopping meeting and a recording voice note at once: the meeting controls are shown,
        // and the open row leads to meetings.
        QTest::newRow("both active: the call wins")
            << MPhase::of(MK::stopping) << DPhase::recording(MeetingSource::voiceNote, now()) << none
            << Layout::meetingControls << "Останавливаем…"
            << "Открыть созвон"
            << "meetings;";
        // A meeting in its consent phase still shows the standard menu, so the clicked row is an
        // ordinary menu entry.
        QTest::newRow("meeting consent is the menu")
            << MPhase::of(MK::consent) << DPhase::idle() << none << Layout::standardMenu << ""
            << "Заметки"
            << "notes;";
        // A finished meeting does not block a recording note: the dictaphone controls take over.
        QTest::newRow("note recording") << MPhase::of(MK::done) << DPhase::recording(MeetingSource::voiceNote, now())
                                        << none << Layout::dictaphoneControls << "Идёт запись заметки"
                                        << "Остановить и сохранить"
                                        << "dictaphoneStop;";
        QTest::newRow("in-person countdown")
            << MPhase::idle() << DPhase::countdown(2) << none << Layout::dictaphoneControls << "Подготовка к записи"
            << "Отменить"
            << "dictaphoneCancel;";
        // Uploading with the in-person source set: the open row logs inPerson. The next row,
        // processing with no source, logs notes instead.
        QTest::newRow("in-person uploading")
            << MPhase::idle() << DPhase::uploading(0.4) << std::optional(MeetingSource::inPerson)
            << Layout::dictaphoneControls << "Загрузка записи…"
            << "Открыть встречу"
            << "inPerson;";
        QTest::newRow("note processing") << MPhase::idle() << DPhase::processing(MeetingStatus::QUEUED) << none
                                         << Layout::dictaphoneControls << "Обработка заметки…"
                                         << "Открыть заметку"
                                         << "notes;";
    }
    // The phases are set before the popover is built. The width is 320 in every layout. In each
    // control layout exactly three rows are visible: the action, then "Настройки", then "Выйти".
    // Clicking the action row must leave exactly the expected log, so no other action may fire
    // with it.
    void layouts()
    {
        QFETCH(MPhase, meeting);
        QFETCH(DPhase, dictaphone);
        QFETCH(std::optional<MeetingSource>, active);
        QFETCH(Layout, layout);
        QFETCH(QString, title);
        QFETCH(QString, action);
        QFETCH(QString, called);
        MeetingCoordinator::shared().setPhase(meeting);
        DictaphoneCoordinator::shared().setPhase(dictaphone);
        DictaphoneCoordinator::shared().setActiveSource(active);
        auto view = popover();
        QCOMPARE(view->layout(), layout);
        QCOMPARE(view->width(), 320);
        if (layout != Layout::standardMenu) {
            PopoverTileRow *header = tile(view.get(), QStringLiteral("header"));
            QVERIFY(header);
            QCOMPARE(header->titleLabel()->text(), title);
            QCOMPARE(
                rowLabels(view.get()), (QStringList { action, QStringLiteral("Настройки"), QStringLiteral("Выйти") }));
        }
        MenuItemRow *target = row(view.get(), action);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(m_log, called);
    }

    // With everything idle, every permission granted and no update, there is no warning tile and
    // no update banner. Every row is then clicked in its shown order, followed by the test tile,
    // which is why "test" comes after "quit" in the log.
    void standardMenuRowsAndActions()
    {
        auto view = popover();
        QCOMPARE(rowLabels(view.get()),
            (QStringList { "История", "Созвоны", "Встречи", "Заметки", "Настройки", "О программе", "Выйти" }));
        QVERIFY(!tile(view.get(), QStringLiteral("permissionWarning")));
        QVERIFY(!view->findChild<UpdateBanner *>());
        // rowLabels is read once before the loop; row() then finds each label again, and each
        // click must reach one action.
        for (const QString &label : rowLabels(view.get()))
            QTest::mouseClick(row(view.get(), label), Qt::LeftButton);
        QTest::mouseClick(tile(view.get(), QStringLiteral("testRecord")), Qt::LeftButton);
        // Onboarding is carried but never offered.
        QCOMPARE(m_log, QStringLiteral("history;meetings;inPerson;notes;settings;about;quit;test;"));
        QCOMPARE(row(view.get(), QStringLiteral("Выйти"))->options().muted, true);
        QCOMPARE(row(view.get(), QStringLiteral("История"))->options().shortcut, QStringLiteral("⌘H"));
    }

    // An empty detail means no warning tile should appear. ax stays true in every row, so only the
    // hotkey and im flags vary.
    void warningAndTestRow_data()
    {
        QTest::addColumn<bool>("hotkey");
        QTest::addColumn<bool>("im");
        QTest::addColumn<bool>("ax");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("testSubtitle");
        QTest::newRow("all fine") << true << true << true << ""
                                  << "удерживайте, чтобы говорить";
        QTest::newRow("tap not running") << false << true << true << "Перезапусти приложение после выдачи прав."
                                         << "клик — тестовая запись 3с";
        QTest::newRow("no input monitoring") << true << false << true << "Нужен доступ к клавиатуре X11 · клик →"
                                             << "удерживайте, чтобы говорить";
    }
    // The warning tile must exist exactly when a detail is expected, and clicking it must fire
    // only the permissions action. The test tile's subtitle follows the hotkey flag: with no
    // hotkey it offers the click test recording, and with im off but the hotkey on it keeps the
    // hold-to-talk text.
    void warningAndTestRow()
    {
        QFETCH(bool, hotkey);
        QFETCH(bool, im);
        QFETCH(bool, ax);
        QFETCH(QString, detail);
        QFETCH(QString, testSubtitle);
        auto view = popover(hotkey, im, ax);
        PopoverTileRow *warning = tile(view.get(), QStringLiteral("permissionWarning"));
        QCOMPARE(warning != nullptr, !detail.isEmpty());
        if (warning) {
            QCOMPARE(warning->titleLabel()->text(), QStringLiteral("Глобальная запись выключена"));
            QCOMPARE(warning->subtitleLabel()->text(), detail);
            QTest::mouseClick(warning, Qt::LeftButton);
            QCOMPARE(m_log, QStringLiteral("permissions;"));
        }
        PopoverTileRow *test = tile(view.get(), QStringLiteral("testRecord"));
        QCOMPARE(test->subtitleLabel()->text(), testSubtitle);
        // The key cap names the key a PC keyboard has.
        auto *cap = view->findChild<TKeyCap *>(QStringLiteral("hotkeyCap"));
        QVERIFY(cap);
        QCOMPARE(cap->findChild<QLabel *>()->text(), QStringLiteral("Right Ctrl"));
    }

    // An update set before opening gives the banner with its version and a badge on the settings
    // row. Clicking the stay button must clear both. QTRY_VERIFY allows the banner to go later and
    // accepts it either removed or hidden. The empty log shows that staying fires no popover
    // action.
    void updateBannerAndBadge()
    {
        // Only the version is filled; the other three fields are default-constructed.
        UpdateService::shared().setAvailableUpdate(
            UpdateService::AvailableUpdate { QStringLiteral("3.1"), {}, {}, {} });
        auto view = popover();
        auto *banner = view->findChild<UpdateBanner *>();
        QVERIFY(banner && banner->isVisible());
        QCOMPARE(banner->version(), QStringLiteral("3.1"));
        QVERIFY(row(view.get(), QStringLiteral("Настройки"))->options().badge);
        // Staying on this version takes both away while the pop-up is open.
        QTest::mouseClick(banner->stayButton(), Qt::LeftButton);
        QTRY_VERIFY(!view->findChild<UpdateBanner *>() || !view->findChild<UpdateBanner *>()->isVisible());
        QVERIFY(!row(view.get(), QStringLiteral("Настройки"))->options().badge);
        QVERIFY(m_log.isEmpty());
    }

    // The update banner in the 320-point pop-up: both buttons at their full
    // size inside the card's padding, the second under the first at the
    // leading edge, and the end of "Остаться на этой версии" drawn inside
    // the card with nothing of it past the button.
    void updateBannerButtonsShowWhole_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Builds the view directly so that dark can be passed as the last input. The banner must be at
    // least as tall as heightForWidth asks, so wrapped text is not cut, and its rectangle in view
    // coordinates must lie inside the view.
    void updateBannerButtonsShowWhole()
    {
        QFETCH(bool, dark);
        UpdateService::shared().setAvailableUpdate(
            UpdateService::AvailableUpdate { QStringLiteral("3.12.0"), {}, {}, {} });
        MenuBarPopoverView view({ QStringLiteral("Fn"), true, true, true, dark }, loggingActions(),
            MeetingCoordinator::shared(), DictaphoneCoordinator::shared(), UpdateService::shared());
        view.show();
        QCOMPARE(view.width(), 320);
        auto *banner = view.findChild<UpdateBanner *>();
        QVERIFY(banner && banner->isVisible());
        QVERIFY(banner->height() >= banner->heightForWidth(banner->width()));
        const QRect card(banner->mapTo(&view, QPoint(0, 0)), banner->size());
        QVERIFY(view.rect().contains(card));

        TButton *update = banner->updateButton();
        TButton *stay = banner->stayButton();
        // The inner rectangle is the banner minus 12 on each side; both buttons must fit within
        // it.
        const QRect inner = banner->rect().adjusted(12, 12, -12, -12);
        for (TButton *b : { update, stay }) {
            QVERIFY(b->isVisible());
            // Size equal to sizeHint means neither button was squeezed to fit.
            QCOMPARE(b->size(), b->sizeHint());
            QVERIFY2(inner.contains(b->geometry()), qPrintable(b->title()));
        }
        // Side by side they would not fit: stacked, 8 apart.
        QVERIFY(update->sizeHint().width() + 8 + stay->sizeHint().width() > inner.width());
        QCOMPARE(update->x(), inner.left());
        QCOMPARE(stay->x(), inner.left());
        // QRect::bottom() is the last row inside the button, so +1 is the first row below it and
        // +8 the gap. For example, with the button at y 12 and height 32, bottom is 43 and the
        // stay button must start at 52.
        QCOMPARE(stay->y(), update->geometry().bottom() + 1 + 8);

        // The grabbed image is saved to the working directory for inspection; all checks read
        // pixels from the image in memory.
        const QImage shot = view.grab().toImage();
        QCOMPARE(shot.width(), 320);
        shot.save(QStringLiteral("tray-popup-update-banner-%1.png").arg(dark ? "dark" : "light"));
        const QRect stayRect(stay->mapTo(&view, QPoint(0, 0)), stay->size());
        // The card's own tint, right of the button on its row.
        const QColor tint = shot.pixelColor(card.right() - 14, stayRect.center().y());
        // The tail is the button's last fifth; for a width of 200 that is 40 columns ending at its
        // right edge. Some ink there means the text reaches the end of the button.
        const int fifth = stayRect.width() / 5;
        const QRect tail(stayRect.right() - fifth, stayRect.top(), fifth, stayRect.height());
        QVERIFY2(!probe::inkBounds(shot.copy(tail), tint).isEmpty(), "the button's text ends short of its end");
        // The strip runs from 2 past the button's right edge to 12 before the card's right edge,
        // on the button's rows, and must hold nothing but the card tint.
        const QRect beyond(
            stayRect.right() + 2, stayRect.top(), card.right() - 12 - stayRect.right() - 2, stayRect.height());
        // Guards against a strip too narrow for the empty-ink check to mean anything.
        QVERIFY(beyond.width() > 10);
        QVERIFY2(probe::inkBounds(shot.copy(beyond), tint).isEmpty(), "something is drawn past the button");
        // The primary button is filled in the accent.
        const QPoint fill = update->mapTo(&view, QPoint(update->width() - 8, update->height() / 2));
        QVERIFY2(probe::distance(shot.pixelColor(fill), TTheme(dark).accent()) < 40,
            qPrintable(probe::describe(shot.pixelColor(fill))));
    }

    // The elapsed label follows the recorder with no wait: 425.4 seconds is 7 minutes and 5.4
    // seconds, shown as "07:05" with the fraction dropped. The header subtitle shows the name the
    // recording phase was given. Uploading at 0.5 shows "50%" and either removes or hides the
    // clock.
    void elapsedFollowsRecorder()
    {
        MeetingCoordinator::shared().setPhase(MPhase::recording(QStringLiteral("Команда"), now()));
        auto view = popover();
        auto *elapsed = view->findChild<QLabel *>(QStringLiteral("elapsed"));
        QVERIFY(elapsed);
        QCOMPARE(elapsed->text(), QStringLiteral("00:00"));
        MeetingCoordinator::shared().recorder().setElapsed(425.4);
        QCOMPARE(elapsed->text(), QStringLiteral("07:05"));
        QCOMPARE(tile(view.get(), QStringLiteral("header"))->subtitleLabel()->text(), QStringLiteral("Команда"));
        // Switching to uploading drops the clock and shows the percentage.
        MeetingCoordinator::shared().setPhase(MPhase::uploading(0.5));
        QCOMPARE(tile(view.get(), QStringLiteral("header"))->subtitleLabel()->text(), QStringLiteral("50%"));
        QVERIFY(!view->findChild<QLabel *>(QStringLiteral("elapsed"))
            || !view->findChild<QLabel *>(QStringLiteral("elapsed"))->isVisible());
    }

    // popover(false, false, true) turns the hotkey and im flags off, so the warning tile is shown
    // together with the update banner. Every visible label is then checked for fitting its text,
    // and the bottom of the card for a light, mostly opaque colour.
    void looks()
    {
        // Light card in the theme's window colour, 320 wide, with its rows.
        UpdateService::shared().setAvailableUpdate(
            UpdateService::AvailableUpdate { QStringLiteral("3.2"), {}, {}, {} });
        auto standard = popover(false, false, true);
        QImage image = standard->grab().toImage();
        image.save(QStringLiteral("tray-popup-standard.png"));
        // Texts are laid out whole: nothing cut at the card's width.
        for (auto *label : standard->findChildren<QLabel *>()) {
            // Single-line labels must be at least as wide as their hint; wrapping labels must be
            // at least as tall as heightForWidth gives at their width.
            if (label->isVisible() && !label->wordWrap())
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            if (label->isVisible() && label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        }
        QVERIFY(standard->findChild<UpdateBanner *>());
        QCOMPARE(image.width(), 320);
        // Sampled mid-width, 3 rows above the bottom: lightness above 240 and alpha above 200.
        const QColor bg = image.pixelColor(image.width() / 2, image.height() - 3);
        QVERIFY2(bg.lightness() > 240 && bg.alpha() > 200, qPrintable(bg.name(QColor::HexArgb)));
        // Cleared before the second view so the meeting card is built without a banner.
        UpdateService::shared().setAvailableUpdate(std::nullopt);

        MeetingCoordinator::shared().setPhase(MPhase::recording(QStringLiteral("Команда"), now()));
        // 3729 seconds is 1 hour, 2 minutes and 9 seconds, so the clock gains an unpadded hour
        // field: "1:02:09", where under an hour it reads "07:05".
        MeetingCoordinator::shared().recorder().setElapsed(3729);
        auto meeting = popover();
        image = meeting->grab().toImage();
        image.save(QStringLiteral("tray-popup-meeting.png"));
        // The header's red tile sits at the top left, inside the 6-point padding.
        const QColor tileColor = image.pixelColor(6 + 12 + 3, 6 + 12 + 3);
        QVERIFY2(tileColor.red() > 180 && tileColor.green() < 120, qPrintable(tileColor.name()));
        QCOMPARE(meeting->findChild<QLabel *>(QStringLiteral("elapsed"))->text(), QStringLiteral("1:02:09"));
    }

    // The first click opens a 320-wide panel and starts the mouse monitor. The probe's log is
    // cleared beforehand, so the "im" entry comes from this opening. The second click closes the
    // panel and stops the monitor.
    void clickTogglesAndPressOutsideCloses()
    {
        HotkeyMonitor hotkey(QString(), &m_keys);
        PermissionManager perms;
        MenuBarController controller(hotkey, perms);
        g_probe->clearCalls();
        controller.handleClick();
        QVERIFY(controller.popupPanel());
        QVERIFY(controller.popupPanel()->isVisible());
        QCOMPARE(controller.popupPanel()->width(), 320);
        // Permissions were read again at opening.
        QVERIFY(g_probe->calls().contains(QStringLiteral("im")));
        QVERIFY(g_mouse->isRunning());
        controller.handleClick();
        QVERIFY(!controller.popupPanel());
        QVERIFY(!g_mouse->isRunning());

        controller.handleClick();
        // A QPointer becomes null once the panel object is deleted, so the later
        // QTRY_VERIFY(!panel) shows the panel was destroyed, not only hidden.
        QPointer<MenuBarPopupPanel> panel = controller.popupPanel();
        // A press inside the pop-up or on the icon leaves it open.
        g_mouse->press(panel->geometry().center());
        g_mouse->press(controller.iconRect().center());
        // Gives any queued handling of the two presses time to run before checking that the panel
        // is still open.
        QTest::qWait(50);
        QVERIFY(controller.popupPanel());
        // A press anywhere else closes it.
        g_mouse->press(panel->geometry().bottomRight() + QPoint(40, 40));
        QTRY_VERIFY(!controller.popupPanel());
        QTRY_VERIFY(!panel);
        // Exactly two start/stop pairs: presses inside the pop-up or on the icon neither stop nor
        // restart the monitor.
        QCOMPARE(g_mouse->calls(), QStringLiteral("start;stop;start;stop"));
    }

    // Even when the mouse monitor refuses to start, the pop-up still opens and a second click
    // still closes it; init clears the refusal for the next test.
    void refusedMonitorStillOpens()
    {
        HotkeyMonitor hotkey(QString(), &m_keys);
        PermissionManager perms;
        MenuBarController controller(hotkey, perms);
        g_mouse->setRefuses(true);
        controller.handleClick();
        QVERIFY(controller.popupPanel());
        controller.handleClick();
        QVERIFY(!controller.popupPanel());
    }

    void navigationClosesThenCalls()
    {
        HotkeyMonitor hotkey(QString(), &m_keys);
        PermissionManager perms;
        MenuBarController controller(hotkey, perms);
        controller.handleClick();
        // The callback is read when the row is clicked, not when the pop-up opened.
        bool closedFirst = false;
        // Assigned after the pop-up opened; the row still calls it, so the controller looks the
        // callback up at click time. closedFirst records that the panel was already gone when the
        // callback ran.
        controller.onShowHistory = [&] {
            closedFirst = controller.popupPanel() == nullptr;
            m_log += QStringLiteral("history;");
        };
        QTest::mouseClick(row(controller.popupPanel(), QStringLiteral("История")), Qt::LeftButton);
        QCOMPARE(m_log, QStringLiteral("history;"));
        QVERIFY(closedFirst);
        QVERIFY(!controller.popupPanel());
    }

    void stopClosesBeforeTheCoordinatorStops()
    {
        HotkeyMonitor hotkey(QString(), &m_keys);
        PermissionManager perms;
        MenuBarController controller(hotkey, perms);
        // Every navigation callback logs, so an empty log afterwards shows the stop row called
        // none of them.
        fillCallbacks(controller);
        MeetingCoordinator::shared().setPhase(MPhase::recording(std::nullopt, now()));
        controller.handleClick();
        bool closedFirst = false;
        // Records whether the stopping phase arrives with the panel already closed. The lambda
        // captures locals by reference, so it is disconnected before the test returns, when
        // cleanup sets the phase again.
        auto c = connect(&MeetingCoordinator::shared(), &MeetingCoordinator::phaseChanged, this,
            [&](const MPhase &p) { closedFirst = p.kind == MK::stopping && !controller.popupPanel(); });
        QTest::mouseClick(row(controller.popupPanel(), QStringLiteral("Остановить и сохранить")), Qt::LeftButton);
        disconnect(c);
        QVERIFY(closedFirst);
        QCOMPARE(MeetingCoordinator::shared().phase().kind, MK::stopping);
        QVERIFY(m_log.isEmpty());
    }

    // A starting voice note keeps the pop-up open, switches it to the dictaphone controls and
    // resizes the panel to the view's size hint. The note reaching done closes it. A meeting
    // entering consent closes it too.
    void phaseChangesCloseOnlyWhenNothingRecords()
    {
        HotkeyMonitor hotkey(QString(), &m_keys);
        PermissionManager perms;
        MenuBarController controller(hotkey, perms);
        controller.handleClick();
        // A voice note starting keeps it open and switches its content.
        DictaphoneCoordinator::shared().setPhase(DPhase::recording(MeetingSource::voiceNote, now()));
        QTest::qWait(50);
        QVERIFY(controller.popupPanel());
        auto *view = controller.popupPanel()->findChild<MenuBarPopoverView *>();
        QCOMPARE(view->layout(), Layout::dictaphoneControls);
        // The panel follows its content's height.
        QTRY_COMPARE(controller.popupPanel()->height(), view->sizeHint().height());
        DictaphoneCoordinator::shared().setPhase(DPhase::of(DK::done));
        QTRY_VERIFY(!controller.popupPanel());

        // A call recording asking for consent is not a recording: it closes.
        controller.handleClick();
        QVERIFY(controller.popupPanel());
        MeetingCoordinator::shared().setPhase(MPhase::of(MK::consent));
        QTRY_VERIFY(!controller.popupPanel());
    }

    // Maps pipeline states to icon looks: both recording kinds give recording, transcribing,
    // cleaning and streaming clean-up give processing, and an error gives error.
    void dictationLooks_data()
    {
        using S = PipelineCoordinator::State;
        using D = MenuBarIconView::Dictation;
        QTest::addColumn<S>("state");
        QTest::addColumn<D>("look");
        QTest::newRow("idle") << S::idle() << D::idle;
        QTest::newRow("recording") << S::recording(1.5) << D::recording;
        // The brace rows give the kind and a number, with the other three fields
        // default-constructed.
        QTest::newRow("streaming recording") << S { S::Kind::StreamingRecording, 1, {}, {}, {} } << D::recording;
        QTest::newRow("transcribing") << S::transcribing() << D::processing;
        QTest::newRow("cleaning") << S::cleaning() << D::processing;
        QTest::newRow("streaming clean-up") << S { S::Kind::StreamingCleanup, 0, {}, {}, {} } << D::processing;
        QTest::newRow("error") << S::error(QStringLiteral("Нет сети")) << D::error;
    }
    // dictationOf is called as a static mapping, so no icon or controller is built for this test.
    void dictationLooks()
    {
        QFETCH(PipelineCoordinator::State, state);
        QFETCH(MenuBarIconView::Dictation, look);
        QCOMPARE(MenuBarIconView::dictationOf(state), look);
    }

    // Each dependency is a fixed lambda; recorder.start throws, so startRecording must end in the
    // Error state. QTRY_COMPARE allows the state to reach Error after startRecording returns. The
    // icon must then be in its error mode with its frame timer stopped.
    void iconFollowsThePipeline()
    {
        // A dictation whose recorder cannot start ends in the error look.
        PipelineCoordinator::Dependencies d;
        d.recorder.start = []() -> QString { throw std::runtime_error("no microphone"); };
        d.recorder.stop = [] {};
        d.recorder.isRecording = [] { return false; };
        d.recorder.lastFileURL = [] { return QString(); };
        d.recorder.lastDuration = [] { return 0.0; };
        d.recorder.prewarm = [] {};
        d.micAuthorization = [] { return PipelineCoordinator::MicAuthorization::Authorized; };
        d.requestMicAccess = []() -> QCoro::Task<bool> { co_return true; };
        d.isLoggedIn = [] { return true; };
        d.ensureFreshToken = []() -> QCoro::Task<void> { co_return; };
        d.refreshMe = []() -> QCoro::Task<void> { co_return; };
        d.minDuration = [] { return 0.4; };
        d.playRecordStart = [] {};
        d.playTranscriptionReady = [] {};
        d.frontmostApp = [] { return FocusedApp::Info {}; };
        PipelineCoordinator pipeline(d);
        HotkeyMonitor hotkey(QString(), &m_keys);
        PermissionManager perms;
        MenuBarController controller(pipeline, hotkey, perms);
        QCOMPARE(controller.icon().mode(), MenuBarIconView::Mode::idle);
        pipeline.startRecording();
        QTRY_COMPARE(pipeline.state().kind, PipelineCoordinator::State::Kind::Error);
        QCOMPARE(controller.icon().mode(), MenuBarIconView::Mode::error);
        QVERIFY(!controller.icon().frameTimerActive());
    }

    // A 100 ms auto-dismiss keeps the timed cases short. The counters record how often the record
    // and dismiss callbacks ran, and each 300 ms wait after a banner goes proves that no late
    // dismissal follows.
    void callBanner()
    {
        HotkeyMonitor hotkey(QString(), &m_keys);
        PermissionManager perms;
        MenuBarController controller(hotkey, perms);
        controller.setBannerAutoDismissMs(100);
        int dismissed = 0;
        int recorded = 0;
        auto show = [&](bool autoDismiss) {
            controller.showCallBanner(
                QStringLiteral("Zoom"), true, autoDismiss, [&] { ++recorded; }, [&] { ++dismissed; }, [] {});
        };

        // Timed out: exactly one dismissal, banner gone.
        show(true);
        QVERIFY(controller.bannerPanel() && controller.bannerPanel()->isVisible());
        QTRY_VERIFY(!controller.bannerPanel());
        QTest::qWait(300);
        QCOMPARE(dismissed, 1);

        // A button first: the timer is cancelled, no later dismissal.
        show(true);
        // Clicking record runs only the record callback, removes the panel and stops the timer, so
        // dismissed stays at 1.
        auto *view = qobject_cast<CallDetectionBannerView *>(controller.bannerPanel()->rootView());
        QTest::mouseClick(view->recordButton(), Qt::LeftButton);
        QCOMPARE(recorded, 1);
        QVERIFY(!controller.bannerPanel());
        QVERIFY(!controller.bannerTimerActive());
        QTest::qWait(300);
        QCOMPARE(dismissed, 1);

        // A second banner replaces the first and restarts the timer.
        show(true);
        // The replaced panel must be destroyed. The count rises only from 1 to 2, so replacing a
        // banner does not dismiss the first one; only the second banner's timeout counts.
        QPointer<CallDetectionBannerPanel> first = controller.bannerPanel();
        show(true);
        QVERIFY(controller.bannerPanel() != first.data());
        QTRY_VERIFY(!first);
        QTRY_VERIFY(!controller.bannerPanel());
        QTest::qWait(300);
        QCOMPARE(dismissed, 2);

        // Persistent: stays until hidden; hiding calls nothing.
        show(false);
        // Without auto-dismiss no timer runs, the banner survives the wait, and hideCallBanner
        // removes it without calling dismiss or record.
        QVERIFY(!controller.bannerTimerActive());
        QTest::qWait(300);
        QVERIFY(controller.bannerPanel());
        controller.hideCallBanner();
        QVERIFY(!controller.bannerPanel());
        QCOMPARE(dismissed, 2);
        QCOMPARE(recorded, 1);
    }
};

TALVONA_TEST_MAIN_OFFSCREEN(MenuBarPopupTest)
#include "MenuBarPopupTest.moc"
