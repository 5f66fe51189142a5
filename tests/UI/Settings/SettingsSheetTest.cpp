// The settings sheet: the page bar and page switch, the Updates badge, the
// account header with its browser sign-in, and a timing of opening the sheet.
#include "UI/Settings/SettingsSheet.h"
#include "Core/Probes/PermissionManager.h"
#include "Core/Session/AuthStore.h"
#include "DesignSystem/Controls/TButton.h"
#include "DesignSystem/Controls/TIconBtn.h"
#include "DesignSystem/Controls/TPillNav.h"
#include "FakeBrowserOpener.h"
#include "FakePermissionProbe.h"
#include "FakeSecretStore.h"
#include "Platform/System/PermissionProbe.h"
#include "Services/Updates/UpdateService.h"
#include "TestSupport.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Shell/AppNavigator.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>

namespace {
FakeBrowserOpener *g_browser = nullptr;
FakePermissionProbe *g_probe = nullptr;

// Scans the bar's items in order and returns the badge flag of the first item whose id matches. An
// id with no item also returns false, so "no such item" and "item without a badge" look the same
// to callers.
bool barBadge(SettingsView *view, const QString &id)
{
    for (const TPillNavItem &item : view->pageBar()->items()) {
        if (item.id == id)
            return item.showBadge;
    }
    return false;
}
} // namespace

class SettingsSheetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every test function. The raw pointers are taken before each unique_ptr is
    // moved into its installer, so the tests keep a handle on fakes they no longer own.
    void initTestCase()
    {
        // Nothing here may reach a real server.
        qputenv("TalvonBackendURL", "http://127.0.0.1:9");
        SecretStore::install(std::make_unique<FakeSecretStore>());
        auto browser = std::make_unique<FakeBrowserOpener>();
        g_browser = browser.get();
        BrowserOpener::install(std::move(browser));
        auto probe = std::make_unique<FakePermissionProbe>();
        g_probe = probe.get();
        PermissionProbe::install(std::move(probe));
    }

    // Runs before every test function and every data row. Each case therefore starts signed out,
    // which accountHeader relies on for its "Не подключён" checks.
    void init() { AuthStore::shared().clear(); }

    // Exact ids select their page; anything else shows About with no bar
    // item highlighted unless the id is "about" itself.
    void pageSwitch_data()
    {
        // "tab" is the id written into the navigator; "shown" is the page id the view is expected
        // to display for it.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("shown");
        QTest::newRow("general") << "general"
                                 << "general";
        QTest::newRow("recording") << "recording"
                                   << "recording";
        QTest::newRow("ai") << "ai"
                            << "ai";
        QTest::newRow("integrations") << "integrations"
                                      << "integrations";
        QTest::newRow("profiles") << "profiles"
                                  << "profiles";
        QTest::newRow("storage") << "storage"
                                 << "storage";
        QTest::newRow("permissions") << "permissions"
                                     << "permissions";
        QTest::newRow("updates") << "updates"
                                 << "updates";
        QTest::newRow("about") << "about"
                               << "about";
        // Ids are matched case-sensitively, so "General" falls through to About like any unknown
        // id.
        QTest::newRow("other case") << "General"
                                    << "about";
        QTest::newRow("empty") << ""
                               << "about";
        QTest::newRow("unknown") << "xyz"
                                 << "about";
    }

    void pageSwitch()
    {
        QFETCH(QString, tab);
        QFETCH(QString, shown);
        AppNavigator nav;
        PermissionManager perms;
        // Selecting General before the view exists makes General its first page, so "first" below
        // points at that widget.
        nav.setSettingsTab(QStringLiteral("general"));
        SettingsView view(nav, &perms, false);
        // QPointer turns null when its widget is deleted, which tells a destroyed page apart from
        // one that is merely hidden.
        QPointer<QWidget> first = view.currentPage();
        nav.setSettingsTab(tab);
        QCOMPARE(view.shownPageId(), shown);
        QCOMPARE(view.currentPage()->objectName(), shown);
        // The bar keeps the raw id even when it is unknown. For "xyz" the bar is active on "xyz",
        // so no pill lights up, while the page shown is About.
        QCOMPARE(view.pageBar()->active(), tab);
        // In the "general" row the page never changes, so the first page must still exist and the
        // check is skipped.
        if (shown != QLatin1String("general"))
            QVERIFY(first.isNull()); // the old page is gone, not hidden
    }

    // The bar's order and labels; a tap writes the id into the navigator.
    void barWritesTheTab()
    {
        AppNavigator nav;
        SettingsView view(nav, nullptr, true);
        QStringList labels;
        for (const TPillNavItem &item : view.pageBar()->items())
            labels << item.label;
        // The bar lists nine pages in this order. Index 6, "Разрешения", is the pill clicked
        // below.
        QCOMPARE(labels,
            QStringList({ "Общие", "Запись", "Обработка", "Интеграции", "Профили", "Хранение", "Разрешения",
                "Обновления", "О программе" }));
        // The bar must be laid out at a real size and exposed before pillRect gives usable
        // geometry for the click.
        view.resize(760, 540);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mouseClick(view.pageBar(), Qt::LeftButton, {}, view.pageBar()->pillRect(6).center().toPoint());
        // The click only writes the id into the navigator. The view then follows the navigator,
        // which is why both values are checked.
        QCOMPARE(nav.settingsTab(), QStringLiteral("permissions"));
        QCOMPARE(view.shownPageId(), QStringLiteral("permissions"));
    }

    // The dot on "Обновления" follows the update service while open.
    void updatesBadge()
    {
        AppNavigator nav;
        SettingsView view(nav, nullptr, false);
        QVERIFY(!barBadge(&view, QStringLiteral("updates")));
        // Any available update turns the badge on; the fields given here matter only as a
        // non-empty update.
        UpdateService::shared().setAvailableUpdate(
            UpdateService::AvailableUpdate { QStringLiteral("9.9"), QStringLiteral("99"), std::nullopt, std::nullopt });
        QVERIFY(barBadge(&view, QStringLiteral("updates")));
        QVERIFY(!barBadge(&view, QStringLiteral("about")));
        // Skipping hides the badge even though an update is still recorded.
        UpdateService::shared().skipCurrentUpdate();
        QVERIFY(!barBadge(&view, QStringLiteral("updates")));
        // UpdateService is shared across tests, so the pending update is cleared to keep it from
        // leaking into later cases.
        UpdateService::shared().setAvailableUpdate(std::nullopt);
    }

    // Showing the page area reads the permission flags once.
    void showRefreshesPermissions()
    {
        AppNavigator nav;
        nav.setSettingsTab(QStringLiteral("general"));
        PermissionManager perms;
        SettingsSheet sheet(nav, &perms, false, [] {});
        // Reads made while the sheet is being built are discarded, so the count below covers only
        // what show() triggers.
        g_probe->clearCalls();
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(g_probe->count(QStringLiteral("mic")), 1);
    }

    // Signed out: "Не подключён", the hint and "Войти", which opens the
    // sign-in page with a fresh state each time; a sign-in while open swaps
    // the button for the account line.
    void accountHeader()
    {
        AppNavigator nav;
        bool closed = false;
        // The close callback captures "closed" by reference. That is sound here because the sheet
        // is destroyed in the same scope.
        SettingsSheet sheet(nav, nullptr, false, [&] { closed = true; });
        QCOMPARE(sheet.accountLabel()->text(), QStringLiteral("Не подключён"));
        QVERIFY(!sheet.hintLabel()->isHidden());
        QVERIFY(sheet.signInButton());
        // tooltip() is optional; value_or turns a missing tooltip into a failed comparison instead
        // of an empty-optional access.
        QCOMPARE(sheet.closeButton()->tooltip().value_or(QString()), QStringLiteral("Закрыть"));

        // Earlier tests may have opened URLs, so the fake's record is emptied before counting.
        g_browser->clear();
        QTest::mouseClick(sheet.signInButton(), Qt::LeftButton);
        QTest::mouseClick(sheet.signInButton(), Qt::LeftButton);
        QCOMPARE(g_browser->opened().size(), 2);
        // Accepts any host, the /auth path with source=app, and a state of exactly 48 lowercase
        // hex characters captured as group 1. It is static so it is compiled once.
        static const QRegularExpression shape(QStringLiteral("^https://[^/]+/auth\\?source=app&state=([0-9a-f]{48})$"));
        const auto first = shape.match(g_browser->opened()[0].toString());
        const auto second = shape.match(g_browser->opened()[1].toString());
        // QVERIFY2 prints the URL that actually opened if it does not match.
        QVERIFY2(first.hasMatch(), qPrintable(g_browser->opened()[0].toString()));
        QVERIFY(second.hasMatch());
        QVERIFY(first.captured(1) != second.captured(1));
        // After the second click issued a new state, the first click's state is not accepted as
        // pending.
        QVERIFY(!AuthStore::shared().consumePendingAuthState(first.captured(1)));

        // Saving tokens while the sheet is open must update the header in place, without reopening
        // it.
        AuthStore::shared().save(QStringLiteral("access"), QStringLiteral("refresh"));
        QVERIFY(!sheet.signInButton());
        QVERIFY(sheet.hintLabel()->isHidden());
        // With only tokens saved, the account line shows a dash. Plain text format keeps account
        // text from being read as rich text.
        QCOMPARE(sheet.accountLabel()->text(), QStringLiteral("—"));
        QCOMPARE(sheet.accountLabel()->textFormat(), Qt::PlainText);

        QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
        QVERIFY(closed);
        // The sheet's preferred size is the same 760×600 that renderShots resizes to.
        QCOMPARE(sheet.sizeHint(), QSize(760, 600));
    }

    // Pictures of the sheet on each built page in both appearances, and of
    // each built page at its full height, for a person to look at. Written
    // only when SETTINGS_SHOTS_DIR names a folder.
    void renderShots()
    {
        const QString dir = qEnvironmentVariable("SETTINGS_SHOTS_DIR");
        if (dir.isEmpty())
            QSKIP("SETTINGS_SHOTS_DIR not set");
        // Fixed flags give the permissions page a mix of granted and missing rows in the pictures.
        g_probe->setMicrophone(true);
        g_probe->setInputMonitoring(false);
        g_probe->setAccessibility(true);
        for (bool dark : { false, true }) {
            for (const QString &tab : { QStringLiteral("general"), QStringLiteral("recording"),
                     QStringLiteral("permissions"), QStringLiteral("storage") }) {
                AppNavigator nav;
                nav.setSettingsTab(tab);
                PermissionManager perms;
                SettingsSheet sheet(nav, &perms, dark, [] {});
                sheet.resize(760, 600);
                sheet.show();
                QVERIFY(QTest::qWaitForWindowExposed(&sheet));
                // Gives queued paints and timers 300 ms to run before the grab.
                QTest::qWait(300);
                const QString name = tab + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
                QVERIFY(sheet.grab().save(dir + QStringLiteral("/sheet-") + name + QStringLiteral(".png")));
                // The scroll area's content widget is resized to its full preferred height so the
                // render covers the whole page, not just the visible viewport.
                QWidget *holder = sheet.settingsView()->scrollArea()->widget();
                holder->resize(holder->width(), holder->sizeHint().height());
                QPixmap full(holder->size());
                // Rendering with only DrawChildren skips the widget's own background, so the
                // pixmap is pre-filled with a background per appearance.
                full.fill(dark ? QColor(0x16, 0x1B, 0x1D) : QColor(0xF4, 0xF6, 0xF5));
                holder->render(&full, QPoint(), QRegion(), QWidget::DrawChildren);
                QVERIFY(full.save(dir + QStringLiteral("/page-") + name + QStringLiteral(".png")));
            }
        }
    }
};

TALVONA_TEST_MAIN(SettingsSheetTest)
#include "SettingsSheetTest.moc"
