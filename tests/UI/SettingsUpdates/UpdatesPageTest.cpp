/*
 * Drives the settings updates page against a real update service whose fetch never answers, so
 * each state is set by hand through the service. The page loads its release list through a
 * callback the test supplies. Feed keeps each request and the test answers it later, which lets
 * the loading, error, empty and filled states be checked one at a time. Desktop notifications and
 * the browser are replaced by fakes before any test runs, and the last test saves a screenshot for
 * each theme.
 */
#include "DesignSystem/Theme/TTheme.h"
#include "FakeBrowserOpener.h"
#include "FakeDesktopNotifier.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"
#include "UI/Settings/Updates/ReleaseCard.h"
#include "UI/Settings/Updates/SettingsUpdatesView.h"

#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {

// Builds a feed item whose download address defaults to an https one; callers vary only the
// version and the address. 157286400 bytes is exactly 150 × 1024 × 1024.
ReleaseFeedItem release(const QString &version, const QString &url = QStringLiteral("https://talvona.ru/download/x"))
{
    ReleaseFeedItem r;
    r.version = version;
    r.buildNumber = 150;
    r.channel = QStringLiteral("stable");
    r.changelogMd = QStringLiteral(
        "- Звонки пишутся в два канала\n- Новая страница обновлений с длинным описанием, которое переносится на "
        "следующую строку и не обрезается\n* Исправлены ошибки");
    r.publishedAt = QStringLiteral("2026-12-01T10:00:00Z");
    r.dmgUrl = url;
    r.dmgSizeBytes = 157286400;
    return r;
}

// The release list the page asks for, answered when the test says so.
struct Feed
{
    // Each entry is a pending completion. A test answers one with takeFirst() followed by a call,
    // so requests are answered in the order the page made them.
    QList<ReleaseFeedClient::Done> waiting;
    SettingsUpdatesView::LoadFeed load()
    {
        return [this](ReleaseFeedClient::Done done) { waiting << std::move(done); };
    }
};

// A fetch that drops its completion, so the service stays in whatever state a test puts it in.
UpdateService::Fetch never()
{
    return [](ReleaseFeedClient::Done) {};
}

} // namespace

// The updates page: one action and one banner per state of the update check,
// and the release list in its four states.
class UpdatesPageTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for the whole run, so no test reaches the real desktop or browser.
        DesktopNotifier::install(std::make_unique<FakeDesktopNotifier>());
        BrowserOpener::install(std::make_unique<FakeBrowserOpener>());
        // Clears a skipped version left by an earlier run; otherwise it would change the banner
        // the tests expect.
        UserDefaults::remove(QStringLiteral("talvona.update.skippedVersion"));
    }

    void actionAndBannerPerState()
    {
        UpdateService service(QStringLiteral("1.4"), never(), {});
        Feed feed;
        SettingsUpdatesView page(service, false, feed.load());
        QCOMPARE(page.actionTitle(), QStringLiteral("Проверить обновления"));
        QCOMPARE(page.bannerText(), QString());
        QCOMPARE(SettingsUpdatesView::statusLine(std::nullopt),
            QStringLiteral("Talvona следит за обновлениями автоматически"));
        // The time is built in local time and passed as UTC. The line still shows 23:40, so the
        // page formats it back in local time.
        QCOMPARE(SettingsUpdatesView::statusLine(QDateTime(QDate(2026, 12, 13), QTime(23, 40)).toUTC()),
            QStringLiteral("проверено в 23:40"));

        // The fetch never answers, so the check stays in progress and the page shows no action.
        service.checkNow();
        QCOMPARE(page.actionTitle(), QString()); // busy
        QCOMPARE(page.bannerText(), QString());

        // 1572864 bytes is 1.5 × 1024 × 1024, which the banner prints as 1.5 MB.
        UpdateService::AvailableUpdate offer { QStringLiteral("1.5"), QStringLiteral("150"), std::nullopt, 1572864,
            QStringLiteral("https://talvona.ru/d") };
        service.setAvailableUpdate(offer);
        QCOMPARE(page.actionTitle(), QStringLiteral("Обновить и перезапустить"));
        QVERIFY(page.bannerText().startsWith(
            QStringLiteral("Доступна версия 1.5 (build 150) · 1.5 МБ. Нажмите «Обновить» — ")));
        // A zero or missing size drops the size part from the text instead of printing 0.
        offer.downloadSizeBytes = 0;
        QVERIFY(SettingsUpdatesView::offerText(offer).startsWith(
            QStringLiteral("Доступна версия 1.5 (build 150). Нажмите")));
        offer.downloadSizeBytes = std::nullopt;
        QVERIFY(SettingsUpdatesView::offerText(offer).startsWith(
            QStringLiteral("Доступна версия 1.5 (build 150). Нажмите")));

        // Skipping keeps the offer known but brings the check action back. The stored key is
        // removed afterwards so no skipped version is left behind for later tests.
        service.skipCurrentUpdate();
        QCOMPARE(page.actionTitle(), QStringLiteral("Проверить обновления"));
        QCOMPARE(page.bannerText(), QStringLiteral("Вы остались на текущей версии. Доступно обновление 1.5."));
        UserDefaults::remove(QStringLiteral("talvona.update.skippedVersion"));

        service.setAvailableUpdate(std::nullopt);
        QCOMPARE(page.bannerText(), QStringLiteral("У вас актуальная версия"));
        QCOMPARE(page.actionTitle(), QStringLiteral("Проверить обновления"));
    }

    void releaseList()
    {
        UpdateService service(QStringLiteral("1.4"), never(), {});
        Feed feed;
        SettingsUpdatesView page(service, false, feed.load());
        page.show();
        // Showing the page is what asks for the list, so exactly one request is pending after the
        // first show.
        QCOMPARE(feed.waiting.size(), 1);
        QCOMPARE(page.listText(), QStringLiteral("Загружаем список релизов…"));
        feed.waiting.takeFirst()({ std::nullopt, QStringLiteral("ответ сервера не в формате JSON") });
        QCOMPARE(
            page.listText(), QStringLiteral("Не удалось загрузить список релизов: ответ сервера не в формате JSON"));

        // Shown again: loads again, the loading row first; success clears the message.
        page.hide();
        page.show();
        QCOMPARE(page.listText(), QStringLiteral("Загружаем список релизов…"));
        // A list with no items and no error is the empty state, not an error.
        feed.waiting.takeFirst()({ std::vector<ReleaseFeedItem> {}, {} });
        QCOMPARE(page.listText(), QStringLiteral("Пока нет опубликованных релизов."));

        page.hide();
        page.show();
        // The running version is 1.4, so its card gets no link. The plain http address on 1.3
        // still gets a link; downloadLink shows that such an address is not handed to the browser.
        feed.waiting.takeFirst()({ std::vector<ReleaseFeedItem> { release(QStringLiteral("1.5")),
                                       release(QStringLiteral("1.4")), release(QStringLiteral("1.3"), "http://x/y") },
            {} });
        QCOMPARE(page.releaseCount(), 3);
        const QList<ReleaseCard *> cards = page.findChildren<ReleaseCard *>();
        QCOMPARE(cards.size(), 3);
        int links = 0;
        for (ReleaseCard *card : cards)
            links += card->downloadLink() ? 1 : 0;
        QCOMPARE(links, 2); // none on the running release
    }

    // The link hands only an https address to the browser.
    void downloadLink()
    {
        auto &browser = static_cast<FakeBrowserOpener &>(BrowserOpener::shared());
        browser.clear();
        ReleaseCard safe(release(QStringLiteral("1.5")), QStringLiteral("1.4"), false);
        // Clicks the card with an https address and then one with a file address. The fake browser
        // must record only the first.
        safe.downloadLink()->click();
        ReleaseCard unsafe(
            release(QStringLiteral("1.3"), QStringLiteral("file:///etc/passwd")), QStringLiteral("1.4"), false);
        unsafe.downloadLink()->click();
        QCOMPARE(browser.opened(), QList<QUrl> { QUrl(QStringLiteral("https://talvona.ru/download/x")) });
        ReleaseCard running(release(QStringLiteral("1.4")), QStringLiteral("1.4"), false);
        QVERIFY(!running.downloadLink());
    }

    void looks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void looks()
    {
        QFETCH(bool, dark);
        UpdateService service(QStringLiteral("1.4"), never(), {});
        service.setAvailableUpdate(UpdateService::AvailableUpdate { QStringLiteral("1.5"), QStringLiteral("150"),
            std::nullopt, 157286400, QStringLiteral("https://talvona.ru/d") });
        Feed feed;
        // The scroll area takes ownership of the page through setWidget, so the page is created
        // with new.
        auto *page = new SettingsUpdatesView(service, dark, feed.load());
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setWidget(page);
        QPalette pal = area.palette();
        pal.setColor(QPalette::Window, TTheme(dark).windowBg());
        area.setPalette(pal);
        page->setPalette(pal);
        page->setAutoFillBackground(true);
        area.resize(600, 900);
        area.show();
        // The feed is answered after showing so the cards are laid out before the grab, and the
        // short wait lets painting settle.
        feed.waiting.takeFirst()(
            { std::vector<ReleaseFeedItem> { release(QStringLiteral("1.5")), release(QStringLiteral("1.4")) }, {} });
        QTest::qWait(50);
        const QImage shot = page->grab().toImage();
        QVERIFY(shot.save(QStringLiteral("settings-updates-%1.png").arg(dark ? "dark" : "light")));
        // A pixel near the bottom-left corner is background, so its lightness tells the theme: it
        // is below 128 exactly when dark.
        QCOMPARE(shot.pixelColor(2, shot.height() - 3).lightness() < 128, dark);
    }
};

TALVONA_TEST_MAIN(UpdatesPageTest)
#include "UpdatesPageTest.moc"
