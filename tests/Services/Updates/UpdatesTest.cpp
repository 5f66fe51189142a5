/*
 * Exercises the update path from end to end: release-feed decoding and its derived texts, version
 * ordering, download-address checks, the HTTP client, and how UpdateService checks, announces,
 * skips and installs. Fake notifier and browser singletons are installed once so the shared
 * instances record what the service does. init clears the two persisted UserDefaults keys so that
 * one test's announcement or skip cannot hide another's. ScriptedFetch holds each completion
 * callback so a test decides exactly when a check ends and with what result.
 */
#include "FakeBrowserOpener.h"
#include "FakeDesktopNotifier.h"
#include "ScriptedHttpServer.h"
#include "Services/Updates/ReleaseFeed.h"
#include "Services/Updates/ReleaseFeedClient.h"
#include "Services/Updates/UpdateService.h"
#include "Storage/Settings/UserDefaults.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds one feed item with every field decode looks at. Tests copy it and remove or overwrite a
// single key to make exactly one field wrong. The defaults, a stable channel and an https address,
// make the item a valid update candidate unless a caller overrides them.
QJsonObject release(const QString &version, const QString &channel = QStringLiteral("stable"),
    const QString &url = QStringLiteral("https://talvona.ru/download/talvona.deb"))
{
    return QJsonObject { { QStringLiteral("version"), version }, { QStringLiteral("buildNumber"), 140 },
        { QStringLiteral("channel"), channel }, { QStringLiteral("changelogMd"), QStringLiteral("- Быстрее\n- Тише") },
        { QStringLiteral("publishedAt"), QStringLiteral("2026-12-01T10:00:00Z") }, { QStringLiteral("dmgUrl"), url },
        { QStringLiteral("dmgSizeBytes"), 157286400 } };
}

// Wraps the items under a top-level "releases" key, which is the shape ReleaseFeed::decode reads.
QByteArray feed(const QJsonArray &releases)
{
    return QJsonDocument(QJsonObject { { QStringLiteral("releases"), releases } }).toJson();
}

// Runs items through the real decoder so service tests get the same values production would.
// value() throws on a failed decode, so callers must pass only valid items.
std::vector<ReleaseFeedItem> decoded(const QJsonArray &releases)
{
    QString error;
    return ReleaseFeed::decode(feed(releases), &error).value();
}

// A release list that answers when the test says so.
struct ScriptedFetch
{
    // Pending completions in the order the fetches were made; answer and fail always resolve the
    // oldest one.
    QList<ReleaseFeedClient::Done> waiting;
    // Counts every fetch started, across all services built from this object, so tests can wait
    // until the service has actually asked.
    int calls = 0;
    // The returned fetch only queues its callback, and nothing completes until the test calls
    // answer or fail. It captures this, so the ScriptedFetch must outlive every service using it.
    UpdateService::Fetch fetch()
    {
        return [this](ReleaseFeedClient::Done done) {
            ++calls;
            waiting << std::move(done);
        };
    }
    void answer(const QJsonArray &releases)
    {
        ReleaseFeedClient::Result r;
        r.releases = decoded(releases);
        // The callback runs synchronously here, so a test can inspect service state on the very
        // next line. takeFirst requires a pending fetch.
        waiting.takeFirst()(r);
    }
    // A failed result carries no releases and only the error text.
    void fail(const QString &error) { waiting.takeFirst()({ std::nullopt, error }); }
};

// These casts are valid only after initTestCase has installed the fakes.
FakeDesktopNotifier &notifier() { return static_cast<FakeDesktopNotifier &>(DesktopNotifier::shared()); }
FakeBrowserOpener &browser() { return static_cast<FakeBrowserOpener &>(BrowserOpener::shared()); }

} // namespace

// The release list and the update check built on it.
class UpdatesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for the whole case; init resets their recorded state before each test.
        DesktopNotifier::install(std::make_unique<FakeDesktopNotifier>());
        BrowserOpener::install(std::make_unique<FakeBrowserOpener>());
    }

    void init()
    {
        // The service stores these versions across instances, which is why the second service in
        // announcements stays silent about a version already announced.
        UserDefaults::remove(QStringLiteral("talvona.update.skippedVersion"));
        UserDefaults::remove(QStringLiteral("talvona.update.lastNotifiedVersion"));
        notifier().shown.clear();
        notifier().refuse = false;
        browser().clear();
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: the whole list fails

        // Each copy differs from a valid item in exactly one field.
        QJsonObject noDate = release(QStringLiteral("1.0"));
        noDate.remove(QStringLiteral("publishedAt"));
        QJsonObject nullDate = release(QStringLiteral("1.0"));
        nullDate[QStringLiteral("publishedAt")] = QJsonValue::Null;
        QJsonObject stringBuild = release(QStringLiteral("1.0"));
        stringBuild[QStringLiteral("buildNumber")] = QStringLiteral("140");
        QJsonObject fractionBuild = release(QStringLiteral("1.0"));
        fractionBuild[QStringLiteral("buildNumber")] = 1.5;
        QJsonObject noUrl = release(QStringLiteral("1.0"));
        noUrl.remove(QStringLiteral("dmgUrl"));
        QJsonObject nullChannel = release(QStringLiteral("1.0"));
        nullChannel[QStringLiteral("channel")] = QJsonValue::Null;

        QTest::newRow("two releases") << feed({ release(QStringLiteral("1.1")), release(QStringLiteral("1.0")) }) << 2;
        QTest::newRow("empty list") << feed({}) << 0;
        // A missing or null publication date still decodes, so the date is optional.
        QTest::newRow("date absent") << feed({ noDate }) << 1;
        QTest::newRow("date null") << feed({ nullDate }) << 1;
        // One bad item rejects the whole list, even when a valid item comes before it.
        QTest::newRow("build as text") << feed({ release(QStringLiteral("1.1")), stringBuild }) << -1;
        QTest::newRow("build not whole") << feed({ fractionBuild }) << -1;
        QTest::newRow("address missing") << feed({ noUrl }) << -1;
        QTest::newRow("channel null") << feed({ nullChannel }) << -1;
        // Bodies of any other shape fail rather than decoding to an empty list, so an error page
        // is never read as "no releases".
        QTest::newRow("html error page") << QByteArray("<html><body>404 Not Found</body></html>") << -1;
        QTest::newRow("json error body") << QByteArray(R"({"error":"not_found"})") << -1;
        QTest::newRow("array, not object") << QByteArray("[]") << -1;
        QTest::newRow("item not object") << QByteArray(R"({"releases":[1]})") << -1;
        QTest::newRow("empty body") << QByteArray() << -1;
    }

    void decoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QString error;
        const auto releases = ReleaseFeed::decode(body, &error);
        if (count < 0) {
            // The regex only requires at least one lower-case Cyrillic letter in the error text.
            QVERIFY(!releases);
            QVERIFY(!error.isEmpty());
            QVERIFY2(error.contains(QRegularExpression(QStringLiteral("[а-я]"))), qPrintable(error)); // Russian
        } else {
            QVERIFY2(releases, qPrintable(error));
            QCOMPARE(int(releases->size()), count);
        }
    }

    void derivedTexts()
    {
        // Expected: lines are trimmed and blank ones dropped, and a leading "- " or "* " marker is
        // stripped. A dash with no space after it, or a heading marker, stays as plain text.
        QCOMPARE(ReleaseFeed::bulletLines(QStringLiteral(
                     "\n  - Быстрее запись\t\n\n* Новый экран\nПросто фраза\n-без пробела\n### Заголовок\n")),
            (QStringList { QStringLiteral("Быстрее запись"), QStringLiteral("Новый экран"),
                QStringLiteral("Просто фраза"), QStringLiteral("-без пробела"), QStringLiteral("### Заголовок") }));
        // 157286400 / 1048576 = 150, so sizes are binary megabytes shown with one decimal place,
        // and zero still prints "0.0".
        QCOMPARE(ReleaseFeed::sizeText(157286400), QStringLiteral("150.0 МБ"));
        QCOMPARE(ReleaseFeed::sizeText(0), QStringLiteral("0.0 МБ"));

        const QTimeZone utc = QTimeZone::utc();
        const QTimeZone moscow("Europe/Moscow");
        // Only the first two characters are checked: a day number with no leading zero, then a
        // space. The month wording is left free.
        QCOMPARE(ReleaseFeed::formattedDate(QStringLiteral("2026-12-01T10:00:00Z"), utc).value_or(QString()).left(2),
            QStringLiteral("1 "));
        // Fractional seconds and a numeric offset are accepted as well as Z.
        QVERIFY(ReleaseFeed::formattedDate(QStringLiteral("2026-12-01T10:00:00.123Z"), utc));
        QVERIFY(ReleaseFeed::formattedDate(QStringLiteral("2026-12-01T10:00:00+03:00"), utc));
        // The zone moves the day.
        QVERIFY(ReleaseFeed::formattedDate(QStringLiteral("2026-11-30T22:30:00Z"), moscow)
                    .value()
                    .startsWith(QStringLiteral("1 ")));
        QVERIFY(ReleaseFeed::formattedDate(QStringLiteral("2026-11-30T22:30:00Z"), moscow)
                    .value()
                    .endsWith(QStringLiteral("2026")));
        // With no time or no zone the input is rejected rather than read in some assumed zone.
        // Free text and an absent value give nullopt too.
        QVERIFY(!ReleaseFeed::formattedDate(QStringLiteral("2026-12-01"), utc));
        QVERIFY(!ReleaseFeed::formattedDate(QStringLiteral("2026-12-01T10:00:00"), utc));
        QVERIFY(!ReleaseFeed::formattedDate(QStringLiteral("вчера"), utc));
        QVERIFY(!ReleaseFeed::formattedDate(std::nullopt, utc));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // Other values are the expected sign of compareVersions(a, b).
        QTest::addColumn<int>("order"); // 2: does not compare
        // Missing trailing parts count as zero.
        QTest::newRow("equal") << "1.4.0"
                               << "1.4" << 0;
        // Parts compare as numbers: 10 beats 9, although "1.10" sorts before "1.9" as text.
        QTest::newRow("numeric, not text") << "1.10.0"
                                           << "1.9.9" << 1;
        QTest::newRow("older") << "0.9"
                               << "0.10" << -1;
        QTest::newRow("longer newer") << "1.4.0.1"
                                      << "1.4" << 1;
        // A non-numeric part, an empty part, an empty string or a placeholder dash makes the pair
        // incomparable instead of guessed.
        QTest::newRow("suffix") << "1.4-beta"
                                << "1.4" << 2;
        QTest::newRow("empty part") << "1..4"
                                    << "1.4" << 2;
        QTest::newRow("empty") << ""
                               << "1.4" << 2;
        QTest::newRow("dash placeholder") << "1.4"
                                          << "—" << 2;
        // A twenty-digit part exceeds the 64-bit integer range, so it is also incomparable rather
        // than wrapped.
        QTest::newRow("huge part") << "1.99999999999999999999"
                                   << "1.4" << 2;
    }

    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const auto result = ReleaseFeed::compareVersions(a, b);
        if (order == 2) {
            QVERIFY(!result);
        } else {
            QCOMPARE(result.value(), order);
            // For every comparable pair, swapping the arguments must negate the result.
            QCOMPARE(ReleaseFeed::compareVersions(b, a).value(), -order);
        }
    }

    void downloadAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("safe");
        // Only https with a host and no user info counts; every other scheme, and a non-URL, is
        // refused.
        QTest::newRow("https") << "https://talvona.ru/download/1.5" << true;
        QTest::newRow("http") << "http://talvona.ru/download/1.5" << false;
        QTest::newRow("file") << "file:///tmp/talvona.deb" << false;
        QTest::newRow("credentials") << "https://user:pw@talvona.ru/x" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("not a url") << "скачать" << false;
    }

    void downloadAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, safe);
        QCOMPARE(ReleaseFeed::isSafeDownload(address), safe);
    }

    // Only a newer stable release with a safe address is offered, the newest first.
    void newestUpdate()
    {
        // Against 1.4: 1.3 is older, 2.0 is beta, 1.6 is plain http, 1.5-rc is incomparable, and
        // 1.4.1 is newer but below 1.5, so 1.5 wins.
        const auto releases
            = decoded({ release(QStringLiteral("1.3")), release(QStringLiteral("2.0"), QStringLiteral("beta")),
                release(QStringLiteral("1.6"), QStringLiteral("stable"), QStringLiteral("http://talvona.ru/1.6")),
                release(QStringLiteral("1.5")), release(QStringLiteral("1.5-rc")), release(QStringLiteral("1.4.1")) });
        QCOMPARE(ReleaseFeed::newestUpdate(releases, QStringLiteral("1.4")).value().version, QStringLiteral("1.5"));
        // Against 1.5 the only newer item, 1.6, fails the address check, so nothing is offered.
        QVERIFY(!ReleaseFeed::newestUpdate(releases, QStringLiteral("1.5")));
        // An incomparable current version offers nothing.
        QVERIFY(!ReleaseFeed::newestUpdate(releases, QStringLiteral("—")));
    }

    // The list over HTTP: the status is not looked at, a body of another
    // shape fails, and no answer at all fails with a Russian message.
    void client()
    {
        QNetworkAccessManager network;
        ScriptedHttpServer server;
        std::optional<ReleaseFeedClient::Result> got;
        const auto load = [&] {
            got.reset();
            // Each call resets got so the next QTRY waits for a fresh result.
            ReleaseFeedClient::load(&network, QUrl(server.baseUrl()), [&](ReleaseFeedClient::Result r) { got = r; });
        };

        load();
        QTRY_COMPARE(server.requestCount(), 1);
        // The client asks for at most 20 releases and sends no authorization header.
        QVERIFY(server.request(0).startsWith("GET /v1/releases?limit=20 HTTP/1.1"));
        QVERIFY(!server.request(0).toLower().contains("authorization"));
        const QByteArray list = feed({ release(QStringLiteral("1.5")) });
        // The Content-Length must match the body so the client can tell where the reply ends.
        server.write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: " + QByteArray::number(list.size())
            + "\r\n\r\n" + list);
        QTRY_VERIFY(got);
        QCOMPARE(int(got->releases.value().size()), 1);

        load();
        QTRY_COMPARE(server.requestCount(), 2);
        const QByteArray page("<html>Not Found</html>");
        // A well-formed reply whose body is not the feed shape still ends with no releases and an
        // error.
        server.write(
            "HTTP/1.1 404 Not Found\r\nContent-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page);
        QTRY_VERIFY(got);
        QVERIFY(!got->releases);
        QVERIFY(!got->error.isEmpty());

        // Port 1 on loopback is expected to refuse the connection.
        ReleaseFeedClient::load(
            &network, QUrl(QStringLiteral("http://127.0.0.1:1")), [&](ReleaseFeedClient::Result r) { got = r; });
        got.reset();
        QTRY_VERIFY(got);
        QVERIFY(!got->releases);
        // A refused connection maps to this fixed message rather than the network layer's own
        // text.
        QCOMPARE(got->error, QStringLiteral("Сервер не принимает соединение"));
    }

    // A scheduled find is announced once per version; a user's check finds
    // silently and leaves the next scheduled find its announcement.
    void announcements()
    {
        ScriptedFetch list;
        // Tests that call start wait on list.calls afterwards, because the scheduled fetch does
        // not happen inside start.
        UpdateService service(QStringLiteral("1.4"), list.fetch(), { 10, 60 * 60 * 1000, {} });
        service.start();
        QTRY_COMPARE(list.calls, 1);
        list.answer({ release(QStringLiteral("1.5")) });
        QCOMPARE(int(service.state().phase), int(UpdateService::Phase::Available));
        QVERIFY(service.updateAvailable());
        QCOMPARE(service.availableUpdate()->version, QStringLiteral("1.5"));
        QCOMPARE(service.availableUpdate()->downloadSizeBytes.value(), 157286400);
        // A successful check records when it happened.
        QVERIFY(service.lastCheckedAt());
        QCOMPARE(notifier().shown.size(), 1);
        QCOMPARE(notifier().shown[0].title, QStringLiteral("Доступна новая версия Talvona"));
        QCOMPARE(notifier().shown[0].body, QStringLiteral("Вышла версия 1.5 — нажмите, чтобы обновиться."));

        // The same version found again: no second notice. A click opens the page.
        UpdateService again(QStringLiteral("1.4"), list.fetch(), { 10, 60 * 60 * 1000, {} });
        QSignalSpy open(&again, &UpdateService::openUpdatesRequested);
        again.start();
        // The count keeps rising across instances because they share one ScriptedFetch.
        QTRY_COMPARE(list.calls, 2);
        list.answer({ release(QStringLiteral("1.5")) });
        QCOMPARE(notifier().shown.size(), 1);

        // The user's check finds 1.6 silently; the schedule then announces it.
        again.checkNow();
        // checkNow fetches at once, so the phase is Checking before the answer arrives.
        QCOMPARE(int(again.state().phase), int(UpdateService::Phase::Checking));
        list.answer({ release(QStringLiteral("1.6")) });
        QCOMPARE(again.availableUpdate()->version, QStringLiteral("1.6"));
        // The user's check neither notifies nor records 1.6 as announced.
        QCOMPARE(notifier().shown.size(), 1);
        UpdateService third(QStringLiteral("1.4"), list.fetch(), { 10, 60 * 60 * 1000, {} });
        QSignalSpy thirdOpen(&third, &UpdateService::openUpdatesRequested);
        third.start();
        // Call 3 was checkNow, so call 4 is the third instance's scheduled fetch.
        QTRY_COMPARE(list.calls, 4);
        list.answer({ release(QStringLiteral("1.6")) });
        QCOMPARE(notifier().shown.size(), 2);
        // Clicking the notice raises the request only on the instance that posted it.
        notifier().click(2);
        QCOMPARE(thirdOpen.size(), 1);
        QCOMPARE(open.size(), 0);

        // A notice the desktop refuses records nothing: the next find tries again.
        notifier().refuse = true;
        UserDefaults::remove(QStringLiteral("talvona.update.lastNotifiedVersion"));
        UpdateService fourth(QStringLiteral("1.4"), list.fetch(), { 10, 60 * 60 * 1000, {} });
        fourth.start();
        QTRY_COMPARE(list.calls, 5);
        list.answer({ release(QStringLiteral("1.6")) });
        bool present = true;
        // optionalString reports through present whether the key exists at all.
        UserDefaults::optionalString(QStringLiteral("talvona.update.lastNotifiedVersion"), &present);
        QVERIFY(!present);
    }

    // Skipping hides the offer but keeps it readable; a newer version shows
    // again; a failed check says so; an up-to-date list ends as such.
    void skippingAndOutcomes()
    {
        ScriptedFetch list;
        // The service is never started, so only checkNow fetches here.
        UpdateService service(QStringLiteral("1.4"), list.fetch(), { 60 * 60 * 1000, 60 * 60 * 1000, {} });
        QSignalSpy changed(&service, &UpdateService::changed);
        service.skipCurrentUpdate(); // nothing offered: nothing stored
        bool present = true;
        UserDefaults::optionalString(QStringLiteral("talvona.update.skippedVersion"), &present);
        QVERIFY(!present);
        QCOMPARE(changed.size(), 0);

        service.checkNow();
        list.answer({ release(QStringLiteral("1.5")) });
        // After the skip, updateAvailable is false but availableUpdate still names 1.5 for
        // display.
        service.skipCurrentUpdate();
        QVERIFY(!service.updateAvailable());
        QCOMPARE(service.availableUpdate()->version, QStringLiteral("1.5"));
        QCOMPARE(UserDefaults::optionalString(QStringLiteral("talvona.update.skippedVersion"), &present),
            QStringLiteral("1.5"));

        // A new instance reads the skip back.
        UpdateService later(QStringLiteral("1.4"), list.fetch(), { 60 * 60 * 1000, 60 * 60 * 1000, {} });
        later.checkNow();
        list.answer({ release(QStringLiteral("1.5")) });
        QVERIFY(!later.updateAvailable());
        QCOMPARE(notifier().shown.size(), 0);
        later.checkNow();
        // A version newer than the skipped one is offered again, and the skip record is not
        // cleared.
        list.answer({ release(QStringLiteral("1.6")), release(QStringLiteral("1.5")) });
        QVERIFY(later.updateAvailable());
        QCOMPARE(later.skippedVersion().value(), QStringLiteral("1.5"));

        later.checkNow();
        // The state message prefixes the fetch's own error, and any earlier offer is dropped.
        list.fail(QStringLiteral("Сервер не ответил вовремя"));
        QCOMPARE(int(later.state().phase), int(UpdateService::Phase::Failed));
        QCOMPARE(later.state().message, QStringLiteral("Не удалось проверить обновления: Сервер не ответил вовремя"));
        QVERIFY(!later.updateAvailable());

        later.checkNow();
        // Nothing newer than the running 1.4 ends in UpToDate.
        list.answer({ release(QStringLiteral("1.4")), release(QStringLiteral("1.3")) });
        QCOMPARE(int(later.state().phase), int(UpdateService::Phase::UpToDate));
    }

    // Installing opens the offered version's https page once the windows are
    // closed; nothing is downloaded or run here.
    void installOpensTheDownloadPage()
    {
        ScriptedFetch list;
        UpdateService service(QStringLiteral("1.4"), list.fetch(), { 60 * 60 * 1000, 60 * 60 * 1000, {} });
        service.checkNow();
        list.answer({ release(
            QStringLiteral("1.5"), QStringLiteral("stable"), QStringLiteral("https://talvona.ru/download/1.5")) });
        service.installAvailableUpdate();
        // QTRY is needed because the page opens later, not during the install call.
        QTRY_COMPARE(browser().opened().size(), 1);
        QCOMPARE(browser().opened()[0], QUrl(QStringLiteral("https://talvona.ru/download/1.5")));

        // With nothing offered, installing checks again instead.
        UpdateService none(QStringLiteral("1.4"), list.fetch(), { 60 * 60 * 1000, 60 * 60 * 1000, {} });
        none.installAvailableUpdate();
        // The second fetch is none's own check; the first came from service.checkNow.
        QTRY_COMPARE(list.calls, 2);
        QCOMPARE(int(none.state().phase), int(UpdateService::Phase::Checking));
        QCOMPARE(browser().opened().size(), 1);
    }
};

TALVONA_TEST_MAIN(UpdatesTest)
#include "UpdatesTest.moc"
