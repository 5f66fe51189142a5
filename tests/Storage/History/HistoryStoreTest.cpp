/*
 * Tests HistoryStore, which keeps transcription items in a JSON array file, newest first. The
 * tests cover the stored format and file mode, per-entry decoding that skips bad entries, keeping
 * a damaged file aside before the first overwrite, the 200-item cap, removal by id, and the shared
 * instance's location. Every test starts from an emptied temporary folder. The helpers write raw
 * bytes to stage files as another writer would, and read back exactly what the store wrote.
 */
#include "Storage/History/HistoryStore.h"
#include "Storage/Settings/AppPaths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// n shifts date and duration so items differ. The .25 fraction checks that dates survive as
// fractional seconds since the start of 2001 UTC. The app fields stay absent unless given.
HistoryItem makeItem(int n, std::optional<QString> app = std::nullopt, std::optional<QString> bundle = std::nullopt)
{
    HistoryItem item;
    item.date = dateFromSecondsSince2001(700000000.25 + n);
    item.durationSec = 1.5 + n;
    item.rawText = QStringLiteral("сырой текст %1").arg(n);
    item.cleanedText = QStringLiteral("Чистый текст %1.").arg(n);
    item.appName = std::move(app);
    item.appBundleId = std::move(bundle);
    return item;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Invalid JSON, or a top-level value that is not an array, gives an empty array.
QJsonArray fileArray(const QString &path) { return QJsonDocument::fromJson(readAll(path)).array(); }

QStringList asideFiles(const QString &dir)
{
    // Directories are listed too, because a folder standing in the file's place is moved aside
    // under the same pattern.
    return QDir(dir).entryList(
        { QStringLiteral("history.json.bad-*") }, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// A good entry as another writer would have stored it.
QJsonObject goodEntry(const QString &id, double date, const QString &text)
{
    // Only the required fields, with no app keys.
    return QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("date"), date },
        { QStringLiteral("durationSec"), 2.0 }, { QStringLiteral("rawText"), text },
        { QStringLiteral("cleanedText"), text } };
}

} // namespace

class HistoryStoreTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("history.json")); }

private Q_SLOTS:
    void init()
    {
        // Removing and recreating leaves no history file and no aside copies from an earlier test.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void roundTripKeepsEveryFieldAndTheStoredForm()
    {
        const HistoryItem withApp = makeItem(1, QStringLiteral("Firefox"), QStringLiteral("firefox-esr"));
        const HistoryItem withoutApp = makeItem(2);
        HistoryItem onReference = makeItem(3);
        // Exactly the reference instant, stored as 0.0; the next item is 1.5 seconds after it.
        onReference.date = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0), Qt::UTC);
        HistoryItem onePointFive = makeItem(4);
        onePointFive.date = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC);
        {
            // The store is scoped so it is gone before the file is inspected and reread.
            HistoryStore store(path());
            QSignalSpy changed(&store, &HistoryStore::itemsChanged);
            for (const auto &item : { withApp, withoutApp, onReference, onePointFive })
                store.add(item);
            QCOMPARE(changed.count(), 4);
        }

        // Newest first, pretty-printed, dates as seconds since 2001, upper-case ids,
        // no keys for an absent application.
        const QByteArray bytes = readAll(path());
        // Four spaces before an object marks the indented form rather than compact output.
        QVERIFY(bytes.contains("\n    {"));
        const QJsonArray array = QJsonDocument::fromJson(bytes).array();
        QCOMPARE(array.size(), 4);
        // The last added item comes first. withApp, added first, ends at index 3 with 700000000.25
        // + 1.
        QCOMPARE(array.at(0)[QStringLiteral("date")].toDouble(), 1.5);
        QCOMPARE(array.at(1)[QStringLiteral("date")].toDouble(), 0.0);
        const QJsonObject first = array.at(3).toObject();
        // Ids are written upper-case and without braces.
        QCOMPARE(first[QStringLiteral("id")].toString(), withApp.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(first[QStringLiteral("appName")].toString(), QStringLiteral("Firefox"));
        QCOMPARE(first[QStringLiteral("appBundleId")].toString(), QStringLiteral("firefox-esr"));
        QCOMPARE(first[QStringLiteral("date")].toDouble(), 700000001.25);
        QVERIFY(!array.at(2).toObject().contains(QStringLiteral("appName")));
        QVERIFY(!array.at(2).toObject().contains(QStringLiteral("appBundleId")));

        struct stat st
        {
        };
        QCOMPARE(::stat(path().toLocal8Bit().constData(), &st), 0);
        // Only the owner may read and write the file.
        QCOMPARE(int(st.st_mode & 0777), 0600);

        HistoryStore reread(path());
        const QList<HistoryItem> expected { onePointFive, onReference, withoutApp, withApp };
        // Items read back compare equal in every field, in newest-first order.
        QCOMPARE(reread.items(), expected);
    }

    void decodeEntries_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("accepted");
        const auto row
            = [](const char *name, const char *json, bool ok) { QTest::newRow(name) << QByteArray(json) << ok; };
        // id and rest together hold every required field.
        const char *id = R"("id":"0F2A4C1E-8B3D-4E5F-9A6B-7C8D9E0F1A2B")";
        const QByteArray rest = R"("date":1.5,"durationSec":2,"rawText":"a","cleanedText":"b")";
        const auto entry = [&](const QByteArray &fields) { return "{" + fields + "}"; };
        QTest::newRow("complete") << entry(id + QByteArray(",") + rest) << true;
        QTest::newRow("unknown keys ignored") << entry(id + QByteArray(",") + rest + R"(,"extra":[1,2])") << true;
        // A lower-case id is accepted, but an id in braces is refused.
        QTest::newRow("lower-case id") << entry(R"("id":"0f2a4c1e-8b3d-4e5f-9a6b-7c8d9e0f1a2b",)" + rest) << true;
        // A null app name counts as absent rather than as an error.
        QTest::newRow("null application") << entry(id + QByteArray(",") + rest + R"(,"appName":null)") << true;
        QTest::newRow("no id") << entry(rest) << false;
        QTest::newRow("id in braces") << entry(R"("id":"{0F2A4C1E-8B3D-4E5F-9A6B-7C8D9E0F1A2B}",)" + rest) << false;
        QTest::newRow("id not a uuid") << entry(R"("id":"hello",)" + rest) << false;
        QTest::newRow("no rawText") << entry(id + QByteArray(R"(,"date":1.5,"durationSec":2,"cleanedText":"b")"))
                                    << false;
        // The date must be a number of seconds; a text timestamp is refused.
        QTest::newRow("date as text") << entry(
            id + QByteArray(R"(,"date":"2024-01-01T00:00:00Z","durationSec":2,"rawText":"a","cleanedText":"b")"))
                                      << false;
        QTest::newRow("appName a number") << entry(id + QByteArray(",") + rest + R"(,"appName":5)") << false;
        row("not an object", R"("text")", false);
    }

    // Each entry sits between two good ones: a bad one is skipped, the good ones
    // always load, in the order of the file.
    void decodeEntries()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, accepted);
        // The array is left open after the first good entry and closed after the second, so the
        // entry under test lands in the middle. Compact output has no trailing newline, so
        // chopped(1) removes exactly the closing bracket.
        const QByteArray before
            = QJsonDocument(QJsonArray { goodEntry(QStringLiteral("11111111-1111-1111-1111-111111111111"), 9, "z") })
                  .toJson(QJsonDocument::Compact)
                  .chopped(1);
        const QByteArray after
            = QJsonDocument(QJsonObject(goodEntry(QStringLiteral("22222222-2222-2222-2222-222222222222"), 3, "y")))
                  .toJson(QJsonDocument::Compact);
        writeAll(path(), before + "," + entry + "," + after + "]");

        HistoryStore store(path());
        // The dates run 9, 1.5, 3, and the store keeps the file's order rather than sorting by
        // date.
        QCOMPARE(store.items().size(), accepted ? 3 : 2);
        QCOMPARE(store.items().first().id, QUuid(QStringLiteral("11111111-1111-1111-1111-111111111111")));
        QCOMPARE(store.items().last().id, QUuid(QStringLiteral("22222222-2222-2222-2222-222222222222")));
        if (accepted) {
            const HistoryItem &middle = store.items().at(1);
            QCOMPARE(middle.date, dateFromSecondsSince2001(1.5));
            QVERIFY(!middle.appName.has_value());
        }
    }

    void damagedFilesAreKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<bool>("keptAside");
        const QByteArray good
            = QJsonDocument(QJsonArray { goodEntry(QStringLiteral("11111111-1111-1111-1111-111111111111"), 9, "z"),
                                goodEntry(QStringLiteral("22222222-2222-2222-2222-222222222222"), 3, "y") })
                  .toJson();
        QTest::newRow("whole file good") << good << 2 << false;
        // An empty file is an empty history, not damage, so nothing is moved aside.
        QTest::newRow("empty file") << QByteArray() << 0 << false;
        QTest::newRow("object instead of array") << QByteArray(R"({"items":[]})") << 0 << true;
        QTest::newRow("truncated JSON") << good.left(good.size() / 2) << 0 << true;
        QJsonObject bad = goodEntry(QStringLiteral("33333333-3333-3333-3333-333333333333"), 5, "x");
        bad.remove(QStringLiteral("rawText"));
        const QByteArray oneBad = QJsonDocument(
            QJsonArray { goodEntry(QStringLiteral("11111111-1111-1111-1111-111111111111"), 9, "z"), bad })
                                      .toJson();
        // The good entry still loads, but the file counts as damaged and is kept aside.
        QTest::newRow("one bad entry") << oneBad << 1 << true;
    }

    // Nothing the old file held is lost: it stays untouched until the next
    // add, which first moves it aside.
    void damagedFilesAreKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, loaded);
        QFETCH(bool, keptAside);
        writeAll(path(), content);

        HistoryStore store(path());
        QCOMPARE(store.items().size(), loaded);
        // Loading alone neither rewrites the file nor makes an aside copy.
        QCOMPARE(readAll(path()), content);
        QVERIFY(asideFiles(m_dir.path()).isEmpty());

        const HistoryItem fresh = makeItem(7);
        // The first add moves the damaged original aside, then writes the loaded items plus the
        // new one.
        store.add(fresh);
        const QJsonArray saved = fileArray(path());
        QCOMPARE(saved.size(), loaded + 1);
        QCOMPARE(saved.at(0)[QStringLiteral("rawText")].toString(), fresh.rawText);

        const QStringList aside = asideFiles(m_dir.path());
        QCOMPARE(aside.size(), keptAside ? 1 : 0);
        if (keptAside)
            QCOMPARE(readAll(m_dir.filePath(aside.first())), content);

        // Only once: the next save has nothing left to keep aside.
        store.add(makeItem(8));
        QCOMPARE(asideFiles(m_dir.path()).size(), keptAside ? 1 : 0);
    }

    void fileThatCannotBeOpenedIsMovedAsideNotOverwritten()
    {
        // A folder in the file's place cannot be read as a file, whoever runs the test.
        QVERIFY(QDir().mkpath(path()));
        writeAll(path() + QStringLiteral("/inside"), "keep me");

        // Loading gives an empty list. The first add moves the whole folder aside with its
        // contents intact, then writes a fresh file.
        HistoryStore store(path());
        QVERIFY(store.items().isEmpty());
        store.add(makeItem(1));

        QCOMPARE(fileArray(path()).size(), 1);
        const QStringList aside = asideFiles(m_dir.path());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(m_dir.filePath(aside.first()) + QStringLiteral("/inside")), QByteArray("keep me"));
    }

    void addKeepsAtMostTwoHundredDroppingTheOldest()
    {
        QJsonArray array;
        for (int i = 0; i < HistoryStore::maxItems; ++i)
            array.append(toJson(makeItem(i)));
        writeAll(path(), QJsonDocument(array).toJson());
        HistoryStore store(path());
        QCOMPARE(store.items().size(), 200);
        // The store keeps file order, so index 0 is makeItem(0). Adding to a full list puts the
        // new item first and drops the one at 199, so the one at 198 ends last.
        const QUuid secondNewest = store.items().at(0).id;
        const QUuid secondOldest = store.items().at(198).id;

        const HistoryItem fresh = makeItem(999);
        store.add(fresh);
        QCOMPARE(store.items().size(), 200);
        QCOMPARE(store.items().first(), fresh);
        QCOMPARE(store.items().at(1).id, secondNewest);
        QCOMPARE(store.items().last().id, secondOldest);
        QCOMPARE(fileArray(path()).size(), 200);
    }

    void removeDropsEveryMatchAndAlwaysRewrites()
    {
        HistoryStore store(path());
        const HistoryItem a = makeItem(1), b = makeItem(2), c = makeItem(3);
        HistoryItem twin = makeItem(4);
        // twin shares b's id, so one remove drops both.
        twin.id = b.id;
        for (const auto &item : { a, b, c, twin })
            store.add(item);

        store.remove(b.id);
        // Adds put the newest first (twin, c, b, a); removing b's id leaves c then a.
        QCOMPARE(store.items(), (QList<HistoryItem> { c, a }));
        QCOMPARE(HistoryStore(path()).items(), (QList<HistoryItem> { c, a }));

        // An unknown id still writes the file, with the same content.
        const QByteArray before = readAll(path());
        // Deleting the file shows that remove writes it even when no id matched. That write emits
        // no itemsChanged.
        QVERIFY(QFile::remove(path()));
        QSignalSpy changed(&store, &HistoryStore::itemsChanged);
        store.remove(QUuid::createUuid());
        QCOMPARE(readAll(path()), before);
        QCOMPARE(changed.count(), 0);
    }

    void sharedStoreLivesInTheDataFolder()
    {
        HistoryStore &store = HistoryStore::shared();
        // The shared store uses AppPaths' data folder, and add writes that real file.
        QCOMPARE(store.filePath(), AppPaths::dataDir() + QStringLiteral("/history.json"));
        store.add(makeItem(1));
        QCOMPARE(fileArray(AppPaths::dataFile(QStringLiteral("history.json"))).size(), 1);
    }
};

TALVONA_TEST_MAIN(HistoryStoreTest)
#include "HistoryStoreTest.moc"
