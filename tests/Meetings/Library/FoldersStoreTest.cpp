/*
 * Tests the folder store, which loads a JSON array of folders from one file in the background,
 * keeps them sorted by sortOrder in memory, and rewrites the whole file after each create, rename
 * or remove. Each test starts from a fresh temporary directory, optionally writes a file first,
 * waits for the first load, drives store tasks with run or start/waitAll, then compares memory
 * with what onDisk parses back. Damaged files are checked to stay untouched on read and to be
 * copied aside once, as folders.json.bad-*, when a write replaces them; removing a folder is
 * checked to un-file meetings in a MeetingStore.
 */
#include "Features/Meetings/Library/FoldersStore.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "TaskRunner.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

using tasks::run;

namespace {

// An unopenable or missing file yields empty bytes, so comparisons against it fail plainly instead
// of erroring.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY here returns only from this helper on failure; the calling test records the failure but
// keeps running.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The spy exists before didLoad is checked, so a load that finishes between the two is still
// caught; waits up to ten seconds.
bool waitLoaded(FoldersStore &store)
{
    QSignalSpy loaded(&store, &FoldersStore::loaded);
    return store.didLoad() || loaded.wait(10000);
}

QStringList names(const QList<MeetingFolder> &folders)
{
    QStringList out;
    for (const MeetingFolder &f : folders)
        out << f.name;
    return out;
}

// A missing or unparsable file parses to a non-array, whose array() is empty, giving an empty list
// rather than an error.
QList<MeetingFolder> onDisk(const QString &path)
{
    QList<MeetingFolder> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(readAll(path)).array())
        out << MeetingFolder::fromJson(v.toObject());
    return out;
}

// Id and name are inserted without escaping, so callers pass plain text only; folderJson("C", "c",
// 5) gives {"id":"C","name":"c","sortOrder":5}.
QByteArray folderJson(const QString &id, const QString &name, int sortOrder)
{
    return QStringLiteral(R"({"id":"%1","name":"%2","sortOrder":%3})").arg(id, name).arg(sortOrder).toUtf8();
}

} // namespace

class FoldersStoreTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString file() const { return m_dir->filePath(QStringLiteral("folders.json")); }

    // Matches every copy the store sets aside, whatever follows the bad- prefix.
    QStringList asideFiles() const
    {
        return QDir(m_dir->path()).entryList({ QStringLiteral("folders.json.bad-*") }, QDir::Files);
    }

private Q_SLOTS:
    // QTest calls init before each test function and each data row, so no file carries over
    // between them.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void createTrimsNumbersAndWrites()
    {
        FoldersStore store(file(), nullptr);
        QVERIFY(waitLoaded(store));
        QVERIFY(store.folders().isEmpty());

        // A blank name makes nothing and writes nothing.
        QCOMPARE(run(store.create(QStringLiteral(" \n\t "))).value.value(), std::nullopt);
        QVERIFY(!QFile::exists(file()));

        const auto first = run(store.create(QStringLiteral(" Клиенты \n"))).value.value();
        QVERIFY(first);
        QCOMPARE(first->name, QStringLiteral("Клиенты"));
        QCOMPARE(first->sortOrder, 0);
        // The id is 36 characters and already upper case.
        QCOMPARE(first->id.size(), 36);
        QCOMPARE(first->id, first->id.toUpper());
        QVERIFY(!first->colorHint);

        // The saved file is indented with a space after each colon, and an unset colorHint is left
        // out rather than written as null.
        const QByteArray bytes = readAll(file());
        QVERIFY(bytes.contains("\"name\": \"Клиенты\""));
        QVERIFY(!bytes.contains("colorHint"));
        // Keys of each object in sorted order.
        QVERIFY(bytes.indexOf("\"id\"") < bytes.indexOf("\"name\""));
        QVERIFY(bytes.indexOf("\"name\"") < bytes.indexOf("\"sortOrder\""));

        // Two folders may share a name; numbers freed by deletion are not reused.
        run(store.create(QStringLiteral("Клиенты")));
        const auto third = run(store.create(QStringLiteral("Третья"))).value.value();
        run(store.remove(third->id));
        const auto fourth = run(store.create(QStringLiteral("Четвёртая"))).value.value();
        // The new number is the highest present plus one: after Третья (2) is removed the highest
        // is 1, so Четвёртая gets 2.
        QCOMPARE(fourth->sortOrder, 2);
        QCOMPARE(names(store.folders()), QStringList({ "Клиенты", "Клиенты", "Четвёртая" }));
        // Equality of the parsed file with memory covers ids, names, order and colours in one
        // check.
        QCOMPARE(onDisk(file()), store.folders());
    }

    void nextSortOrderFollowsTheHighest()
    {
        writeAll(file(),
            "[" + folderJson("A", "a", 0) + "," + folderJson("B", "b", 1) + "," + folderJson("C", "c", 5) + "]");
        FoldersStore store(file(), nullptr);
        QVERIFY(waitLoaded(store));
        // Gaps are ignored: the highest sortOrder is 5, so the next folder gets 6, not 3.
        QCOMPARE(run(store.create(QStringLiteral("d"))).value.value()->sortOrder, 6);
    }

    void loadSortsStably()
    {
        writeAll(file(),
            "[" + folderJson("X", "three", 3) + "," + folderJson("Y", "one-a", 1) + "," + folderJson("Z", "one-b", 1)
                + "]");
        FoldersStore store(file(), nullptr);
        QVERIFY(waitLoaded(store));
        // Sorting is stable: one-a and one-b share sortOrder 1 and keep their file order.
        QCOMPARE(names(store.folders()), QStringList({ "one-a", "one-b", "three" }));
        QCOMPARE(store.folder(QStringLiteral("Z"))->name, QStringLiteral("one-b"));
        // An absent id finds nothing, the same as an unknown one.
        QCOMPARE(store.folder(std::nullopt), std::nullopt);
        QCOMPARE(store.folder(QStringLiteral("nope")), std::nullopt);
        // A valid file is never copied aside.
        QVERIFY(asideFiles().isEmpty());
    }

    void damagedFileIsKeptAside_data()
    {
        // Each row is bad in a different way; one bad element is enough to discard the whole list,
        // as the empty folders check below shows.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not json") << QByteArray("[{\"id\": \"A\", \"name\": ");
        QTest::newRow("not an array") << QByteArray("{\"id\":\"A\"}");
        QTest::newRow("missing sortOrder")
            << QByteArray("[" + folderJson("A", "a", 0) + ",{\"id\":\"B\",\"name\":\"b\"}]");
        QTest::newRow("wrong type") << QByteArray("[{\"id\":\"A\",\"name\":7,\"sortOrder\":0}]");
        QTest::newRow("element not object") << QByteArray("[" + folderJson("A", "a", 0) + ",3]");
    }
    void damagedFileIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        writeAll(file(), bytes);
        {
            // The block ends this store before the directory is inspected, so only its completed
            // writes are on disk.
            FoldersStore store(file(), nullptr);
            QVERIFY(waitLoaded(store));
            QVERIFY(store.folders().isEmpty());
            // Reading alone changes nothing on disk.
            QCOMPARE(readAll(file()), bytes);
            QVERIFY(asideFiles().isEmpty());

            run(store.create(QStringLiteral("Новая")));
            run(store.create(QStringLiteral("Ещё одна")));
        }
        // The damaged bytes are kept, once, under another name; the new list is the file.
        const QStringList aside = asideFiles();
        // Two writes yet one copy: only the first write over the damaged file sets it aside.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readAll(m_dir->filePath(aside.first())), bytes);
        QCOMPARE(names(onDisk(file())), QStringList({ "Новая", "Ещё одна" }));

        // The next start reads the new file cleanly and sets nothing else aside.
        FoldersStore again(file(), nullptr);
        QVERIFY(waitLoaded(again));
        QCOMPARE(names(again.folders()), QStringList({ "Новая", "Ещё одна" }));
        run(again.create(QStringLiteral("Третья")));
        QCOMPARE(asideFiles().size(), 1);
    }

    // Changes asked for before the first read apply to the stored folders, in order.
    void changesWaitForTheFirstLoad()
    {
        writeAll(file(), "[" + folderJson("A", "Первая", 0) + "," + folderJson("B", "Вторая", 1) + "]");
        FoldersStore store(file(), nullptr);
        // Right after construction the load has not finished, so all three tasks below are started
        // before any folder is known.
        QVERIFY(!store.didLoad());
        auto created = tasks::start(store.create(QStringLiteral("Третья")));
        auto renamed = tasks::start(store.rename(QStringLiteral("A"), QStringLiteral("Первая!")));
        auto removed = tasks::start(store.remove(QStringLiteral("B")));
        QVERIFY(tasks::waitAll(10000, created, renamed, removed));
        // Applied in order after the load: A renamed, B removed, Третья added with sortOrder 2
        // after the remaining A (0).
        QCOMPARE(names(store.folders()), QStringList({ "Первая!", "Третья" }));
        QCOMPARE(onDisk(file()), store.folders());
    }

    // Overlapping changes: the file ends equal to the list in memory.
    void overlappingWritesLeaveTheNewestList()
    {
        FoldersStore store(file(), nullptr);
        QVERIFY(waitLoaded(store));
        // Twenty creates are started together so their saves can overlap.
        QList<std::shared_ptr<tasks::Outcome<std::optional<MeetingFolder>>>> creates;
        for (int i = 0; i < 20; ++i)
            creates << tasks::start(store.create(QStringLiteral("Папка %1").arg(i)));
        for (const auto &c : creates)
            QVERIFY(tasks::waitAll(10000, c));
        const QString firstId = store.folders().first().id;
        auto renaming = tasks::start(store.rename(firstId, QStringLiteral("Переименована")));
        auto removing = tasks::start(store.remove(store.folders().last().id));
        auto adding = tasks::start(store.create(QStringLiteral("Последняя")));
        QVERIFY(tasks::waitAll(10000, renaming, removing, adding));
        // Twenty created, one removed and one added leaves twenty.
        QCOMPARE(store.folders().size(), 20);
        QCOMPARE(store.folders().first().name, QStringLiteral("Переименована"));
        QCOMPARE(onDisk(file()), store.folders());
        // No overlapping save was counted as failed.
        QCOMPARE(store.failedSaves(), 0);
    }

    void renameKeepsPlaceAndColour()
    {
        writeAll(
            file(), R"([{"colorHint":0.3,"id":"A","name":"a","sortOrder":0},{"id":"B","name":"b","sortOrder":1}])");
        FoldersStore store(file(), nullptr);
        QVERIFY(waitLoaded(store));
        // Taken after the load so the no-op renames below can be shown to leave the bytes
        // identical.
        const QByteArray before = readAll(file());

        // Blank names and unknown ids write nothing.
        run(store.rename(QStringLiteral("A"), QStringLiteral("   ")));
        run(store.rename(QStringLiteral("nope"), QStringLiteral("x")));
        QCOMPARE(readAll(file()), before);

        run(store.rename(QStringLiteral("A"), QStringLiteral("  Проект \n")));
        QCOMPARE(names(store.folders()), QStringList({ "Проект", "b" }));
        // Renaming keeps the folder's colorHint and its place in the order.
        QCOMPARE(store.folders().first().colorHint, std::optional<double>(0.3));
        QCOMPARE(onDisk(file()), store.folders());
    }

    void deleteTakesMeetingsOutOfTheFolder()
    {
        const QString meetingsRoot = m_dir->filePath(QStringLiteral("Meetings"));
        MeetingStore meetings(meetingsRoot);
        // The meeting store must finish loading before records are upserted.
        QVERIFY(run(meetings.waitUntilLoaded()).done);
        auto put = [&](const QString &id, std::optional<QString> folder) {
            // Every record has the same status and time; only folderId differs between them.
            MeetingRecord r(id, MeetingStatus::DONE, QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC));
            r.folderId = folder;
            QVERIFY(!run(meetings.upsert(r)).error);
        };
        put("m1", QStringLiteral("F"));
        put("m2", QStringLiteral("F"));
        put("m3", QStringLiteral("F"));
        put("m4", QStringLiteral("G"));
        put("m5", std::nullopt);
        // STALE names no folder in the file written below.
        put("m6", QStringLiteral("STALE"));

        writeAll(file(), "[" + folderJson("F", "f", 0) + "," + folderJson("G", "g", 1) + "]");
        // Passing the meeting store is what lets remove clear folderId on affected meetings.
        FoldersStore store(file(), &meetings);
        QVERIFY(waitLoaded(store));
        run(store.remove(QStringLiteral("F")));
        QCOMPARE(names(store.folders()), QStringList({ "g" }));
        // m5 had no folder and stays without one.
        for (const QString id : { "m1", "m2", "m3", "m5" }) {
            QCOMPARE(meetings.record(id)->folderId, std::nullopt);
            // The key is gone from each meeting's metadata file too, not only from memory.
            QVERIFY(!readAll(meetings.metadataPath(id)).contains("folderId"));
        }
        QCOMPARE(meetings.record("m4")->folderId, std::optional<QString>("G"));

        // An id no folder has still rewrites the file and still un-files its meetings.
        QFile::remove(file());
        // The file was deleted just before, so its reappearance shows this remove still saved.
        run(store.remove(QStringLiteral("STALE")));
        QVERIFY(QFile::exists(file()));
        QCOMPARE(meetings.record("m6")->folderId, std::nullopt);
        QCOMPARE(meetings.record("m4")->folderId, std::optional<QString>("G"));
    }

    void failedWriteIsCounted()
    {
        // Its folder cannot be made: a plain file holds that name.
        const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
        writeAll(blocker, "x");
        // The parent path is a regular file, so the directory cannot be created and every save
        // fails.
        FoldersStore store(blocker + QStringLiteral("/folders.json"), nullptr);
        QVERIFY(waitLoaded(store));
        QSignalSpy failed(&store, &FoldersStore::saveFailed);
        // Create still returns the new folder; the failed save shows only through the signal and
        // the counter.
        const auto made = run(store.create(QStringLiteral("Папка"))).value.value();
        QVERIFY(made);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(store.failedSaves(), 1);
        // The failed save did not overwrite the file standing in the folder's place.
        QCOMPARE(readAll(blocker), QByteArray("x"));
    }
};

// The test class is declared in this .cpp, so its moc output is included at the end.
TALVONA_TEST_MAIN(FoldersStoreTest)
#include "FoldersStoreTest.moc"
