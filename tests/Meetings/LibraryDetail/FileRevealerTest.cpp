/*
 * Checks how DBusFileRevealer reveals a file on disk. When the given bus service is absent, it
 * falls back to an injected folder opener with the file's parent directory and passes that
 * opener's result to the callback. When a service exporting the FileManager1 interface answers, it
 * sends the file as a URI to ShowItems and does not call the opener. Results arrive through a
 * callback, so each test waits for it with QTRY_VERIFY.
 */
#include "Platform/System/DBusFileRevealer.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A file manager on its own bus connection that records what it was shown.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Collects every URI list passed to ShowItems, in call order, so the test can compare the
    // exact encoded form that arrived over the bus.
    QStringList shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

class FileRevealerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noFileManagerOpensTheFolder()
    {
        QTemporaryDir dir;
        // The space in the name checks that the folder URL comes from the parent directory and not
        // from the file name.
        const QString file = dir.filePath(QStringLiteral("m 1.m4a"));
        QList<QUrl> opened;
        // This service name is never registered, so the revealer takes the fallback path and the
        // lambda records which folder it was asked to open.
        DBusFileRevealer revealer(QDBusConnection::sessionBus(), QStringLiteral("org.talvona.test.NoFileManager"),
            [&opened](const QUrl &folder) {
                opened << folder;
                return true;
            });
        std::optional<bool> result;
        // The callback may fire after reveal returns, so QTRY_VERIFY runs the event loop until
        // result is set.
        revealer.reveal(file, [&result](bool ok) { result = ok; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, true);
        QCOMPARE(opened, QList<QUrl> { QUrl::fromLocalFile(dir.path()) });
    }

    void folderOpenerFailureIsReported()
    {
        DBusFileRevealer revealer(QDBusConnection::sessionBus(), QStringLiteral("org.talvona.test.NoFileManager"),
            [](const QUrl &) { return false; });
        std::optional<bool> result;
        revealer.reveal(QStringLiteral("/tmp/x.m4a"), [&result](bool ok) { result = ok; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, false);
    }

    void fileManagerShowsTheFileAsAUri()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        // A second, named connection gives the fake its own bus name, separate from the session
        // connection the revealer calls from.
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fm"));
        QVERIFY(other.isConnected());
        FakeFileManager fm;
        QVERIFY(other.registerObject(
            QStringLiteral("/org/freedesktop/FileManager1"), &fm, QDBusConnection::ExportAllSlots));
        // Appending the process id keeps test runs that overlap from claiming the same service
        // name.
        const QString service
            = QStringLiteral("org.talvona.test.FileManager%1").arg(QCoreApplication::applicationPid());
        QVERIFY(other.registerService(service));

        bool folderOpened = false;
        DBusFileRevealer revealer(QDBusConnection::sessionBus(), service, [&folderOpened](const QUrl &) {
            folderOpened = true;
            return true;
        });
        std::optional<bool> result;
        // Non-ASCII letters, a space and '#' in the path check that the file is sent as a
        // percent-encoded file URI and not as raw text.
        revealer.reveal(QStringLiteral("/tmp/встреча #1.m4a"), [&result](bool ok) { result = ok; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(*result);
        QVERIFY(!folderOpened);
        QCOMPARE(fm.shown,
            QStringList { QStringLiteral("file:///tmp/%D0%B2%D1%81%D1%82%D1%80%D0%B5%D1%87%D0%B0%20%231.m4a") });
        // Releasing the name and closing the named connection keeps the fake from outliving this
        // test.
        other.unregisterService(service);
        QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
    }
};

TALVONA_TEST_MAIN(FileRevealerTest)
#include "FileRevealerTest.moc"
