// What may be opened in the browser and how ids are written into requests.
#include "Core/Integrations/IntegrationAddress.h"
#include "Platform/System/BrowserOpener.h"
#include "TestSupport.h"

class IntegrationAddressTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesThatMayBeOpened_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("safe");
        const QString remote = "https://api.talvona.ru";
        const QString local = "http://127.0.0.1:8080";
        QTest::newRow("https") << "https://app.asana.com/-/oauth?x=1" << remote << true;
        QTest::newRow("HTTPS in capitals") << "HTTPS://slack.com/oauth" << remote << true;
        QTest::newRow("http elsewhere") << "http://app.asana.com/" << remote << false;
        QTest::newRow("http to loopback, remote backend") << "http://127.0.0.1:9/x" << remote << false;
        QTest::newRow("http to loopback, local backend") << "http://127.0.0.1:9/x" << local << true;
        QTest::newRow("http to localhost, local backend") << "http://localhost:9/x" << local << true;
        QTest::newRow("http elsewhere, local backend") << "http://example.com/x" << local << false;
        QTest::newRow("file") << "file:///home/user/.ssh/id_rsa" << remote << false;
        QTest::newRow("our own scheme") << "talvona://auth?token=t" << remote << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << remote << false;
        QTest::newRow("mailto") << "mailto:a@b.ru" << remote << false;
        QTest::newRow("smb share") << "smb://server/share" << remote << false;
        QTest::newRow("no host") << "https:///path" << remote << false;
        QTest::newRow("credentials") << "https://user:pw@app.asana.com/" << remote << false;
        QTest::newRow("relative") << "/oauth/start" << remote << false;
    }
    void pagesThatMayBeOpened()
    {
        QFETCH(QString, url);
        QFETCH(QString, backend);
        QFETCH(bool, safe);
        QCOMPARE(BrowserOpener::isSafeWebPage(QUrl(url, QUrl::StrictMode), QUrl(backend)), safe);
    }

    void queryComponents_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("digits") << "1204"
                                << "1204";
        QTest::newRow("unreserved") << "a-b_c.d~e"
                                    << "a-b_c.d~e";
        QTest::newRow("a second parameter") << "1&workspace=2"
                                            << "1%26workspace%3D2";
        QTest::newRow("fragment and query") << "a#b?c"
                                            << "a%23b%3Fc";
        QTest::newRow("path and plus") << "a/b+c"
                                       << "a%2Fb%2Bc";
        QTest::newRow("blank") << "a b"
                               << "a%20b";
        QTest::newRow("cyrillic") << "я"
                                  << "%D1%8F";
    }
    void queryComponents()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(IntegrationAddress::queryComponent(value), encoded);
    }
};

TALVONA_TEST_MAIN(IntegrationAddressTest)
#include "IntegrationAddressTest.moc"
