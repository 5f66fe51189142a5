/*
 * Exercises MeetingStore on a fresh temporary folder for each test. Each test builds a store on a
 * Meetings subfolder and waits for its asynchronous start-up scan to signal loaded. It then drives
 * upsert, update, remove, deleteAudio and totalDiskUsage through tasks::run, and checks both the
 * in-memory list and the files on disk. The helpers give records fixed minutes of one UTC morning,
 * so list order can be asserted exactly. A second store opened on the same folder checks that
 * changes were persisted rather than only held in memory.
 */
#include "Features/Meetings/Sync/MeetingStore.h"
#include "../../Core/Session/SessionTestSupport.h"
#include "Features/Meetings/Sync/MeetingStoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using tasks::run;

namespace {

// Every record time falls at 09:mm on the same UTC date, so a larger minute means a newer record;
// for example at(20) is newer than at(10).
QDateTime at(int minute) { return QDateTime(QDate(2025, 3, 1), QTime(9, minute), Qt::UTC); }

// Status is always QUEUED, so only the id and the minute differ between the records the tests
// compare.
MeetingRecord rec(const QString &id, int minute) { return MeetingRecord(id, MeetingStatus::QUEUED, at(minute)); }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY returns from this helper only, so a failed open skips the write but the calling test
    // goes on; the failure is still recorded against the test.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Keeps the store's own list order, which the tests use to check newest-first sorting.
QStringList ids(const MeetingStore &store)
{
    QStringList out;
    for (const MeetingRecord &r : store.meetings())
        out << r.meetingId;
    return out;
}

bool waitLoaded(MeetingStore &store)
{
    // The spy exists before didLoad is read, so a scan that finishes between the two is still
    // seen; a scan already done returns at once, because its loaded signal will not come again.
    QSignalSpy loaded(&store, &MeetingStore::loaded);
    return store.didLoad() || loaded.wait(10000);
}

} // namespace

class MeetingStoreTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The subfolder does not exist when a test starts, so the store must create it itself.
    QString root() const { return m_dir->path() + QStringLiteral("/Meetings"); }

private Q_SLOTS:
    // Replacing the pointer deletes the previous temporary folder, so no test sees another's
    // records.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void missingFolderIsCreatedPrivate()
    {
        MeetingStore store(root());
        // Construction returns before the scan ends: the list stays empty and didLoad false until
        // loaded fires.
        QVERIFY(!store.didLoad());
        QVERIFY(store.meetings().isEmpty());
        QVERIFY(waitLoaded(store));
        QVERIFY(store.meetings().isEmpty());
        QVERIFY(QFileInfo(root()).isDir());
        // The 0x0077 mask covers Qt's group and other permission bits; none may be set, so only
        // the owner can reach the folder.
        QCOMPARE(QFileInfo(root()).permissions() & 0x0077, QFileDevice::Permissions());
    }

    // Files the scan must not list; the damaged ones are renamed, never removed.
    void scanSkipsAndKeepsAside()
    {
        QDir().mkpath(root());
        writeFile(root() + "/a.json", rec("a", 1).toFileBytes());
        writeFile(root() + "/b.json", rec("b", 2).toFileBytes());
        // An upper-case extension is neither listed nor treated as damaged; it stays as it is.
        writeFile(root() + "/c.JSON", rec("c", 3).toFileBytes());
        // A hidden file is skipped and left alone.
        writeFile(root() + "/.d.json", rec("d", 4).toFileBytes());
        // Cut to 40 bytes, the record no longer parses, so it must be set aside as damaged.
        writeFile(root() + "/e.json", rec("e", 5).toFileBytes().left(40));
        QByteArray fraction = rec("f", 6).toFileBytes();
        // A time with fractional seconds is refused, so this otherwise valid record counts as
        // damaged.
        fraction.replace("09:06:00Z", "09:06:00.5Z");
        writeFile(root() + "/f.json", fraction);
        // An id that climbs out of the folder makes the file damaged even though its JSON is well
        // formed.
        writeFile(root() + "/g.json", rec("../g", 7).toFileBytes());
        // The file name differs from the id inside it; the record is still listed, under the id y.
        writeFile(root() + "/named-x.json", rec("y", 8).toFileBytes());
        writeFile(root() + "/a.m4a", "audio");

        MeetingStore store(root());
        QVERIFY(waitLoaded(store));
        // Only y (minute 8), b (minute 2) and a (minute 1) are listed, newest first.
        QCOMPARE(ids(store), (QStringList { "y", "b", "a" }));

        // QDir::Hidden is needed here, or .d.json would be missing from the listing for reasons
        // unrelated to the store.
        const QStringList left = QDir(root()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const char *kept : { "c.JSON", ".d.json", "a.m4a", "named-x.json" })
            QVERIFY2(left.contains(QLatin1String(kept)), kept);
        for (const char *damaged : { "e.json", "f.json", "g.json" }) {
            QVERIFY2(!left.contains(QLatin1String(damaged)), damaged);
            // Each damaged file must survive exactly once, under its own name plus .damaged- and
            // digits.
            QCOMPARE(left.filter(QRegularExpression(QStringLiteral("^%1\\.damaged-\\d+$").arg(QLatin1String(damaged))))
                         .size(),
                1);
        }
    }

    // A record written, or one removed, while the start-up scan runs keeps that
    // state once the scan's list arrives.
    void changesDuringTheScanSurvive()
    {
        QDir().mkpath(root());
        for (int i = 0; i < 1500; ++i)
            writeFile(
                root() + QStringLiteral("/old-%1.json").arg(i), rec(QStringLiteral("old-%1").arg(i), 1).toFileBytes());
        MeetingStore store(root());
        QVERIFY(!store.didLoad());
        auto inserted = tasks::start(store.upsert(rec("new", 30)));
        auto removed = tasks::start(store.remove(QStringLiteral("old-7")));
        QVERIFY(tasks::waitAll(20000, inserted, removed));
        QVERIFY(!inserted->error);
        QVERIFY(!removed->error);
        QVERIFY(waitLoaded(store));
        // 1500 old records plus new, minus the removed old-7, gives 1500.
        QCOMPARE(store.meetings().size(), 1500);
        // new, at minute 30, is newer than every old record at minute 1, so it leads the list.
        QCOMPARE(store.meetings().first().meetingId, QStringLiteral("new"));
        QVERIFY(!store.record(QStringLiteral("old-7")));
        QVERIFY(QFileInfo::exists(root() + "/new.json"));
    }

    void upsertOrdersAndWritesPrivately()
    {
        MeetingStore store(root());
        QVERIFY(waitLoaded(store));
        QSignalSpy changed(&store, &MeetingStore::meetingsChanged);
        QVERIFY(!run(store.upsert(rec("m", 10))).error);
        QVERIFY(!run(store.upsert(rec("same-time", 10))).error);
        QVERIFY(!run(store.upsert(rec("older", 1))).error);
        QVERIFY(!run(store.upsert(rec("newest", 20))).error);
        // m and same-time share minute 10 and are listed as same-time then m; each of the four
        // upserts emits one meetingsChanged.
        QCOMPARE(ids(store), (QStringList { "newest", "same-time", "m", "older" }));
        QCOMPARE(changed.count(), 4);
        // The record file gets the same owner-only mask as the folder.
        QCOMPARE(QFileInfo(root() + "/m.json").permissions() & 0x0077, QFileDevice::Permissions());

        MeetingRecord changedRecord = rec("m", 10);
        changedRecord.title = QStringLiteral("Планёрка");
        // Upserting an existing id replaces the record, so the count stays at four.
        QVERIFY(!run(store.upsert(changedRecord)).error);
        QCOMPARE(store.meetings().size(), 4);
        // A fresh store reads the changed file back, so the non-Latin title must survive both the
        // write and the scan.
        MeetingStore reread(root());
        QVERIFY(waitLoaded(reread));
        QCOMPARE(reread.record(QStringLiteral("m"))->title, QStringLiteral("Планёрка"));
    }

    void failedWriteLeavesTheList()
    {
        MeetingStore store(root());
        QVERIFY(waitLoaded(store));
        QVERIFY(!run(store.upsert(rec("a", 1))).error);
        // A folder where the record file should go: no write can replace it.
        QVERIFY(QDir().mkpath(root() + "/b.json/inside"));
        const auto out = run(store.upsert(rec("b", 2)));
        // The failure comes back as a MeetingStoreError, and b is not added to the list because
        // its file could not be written.
        QVERIFY(tasks::as<MeetingStoreError>(out.error));
        QCOMPARE(ids(store), QStringList { "a" });
    }

    void updates()
    {
        MeetingStore store(root());
        QVERIFY(waitLoaded(store));
        // Updating an unknown id is not an error, and it creates no file.
        QVERIFY(!run(store.update(QStringLiteral("nobody"), [](MeetingRecord &r) { r.title = "x"; })).error);
        QVERIFY(!QFileInfo::exists(root() + "/nobody.json"));

        QVERIFY(!run(store.upsert(rec("a", 1))).error);
        // Two changes asked for at once both land.
        auto first = tasks::start(store.update(QStringLiteral("a"), [](MeetingRecord &r) { r.title = "t"; }));
        auto second = tasks::start(store.update(QStringLiteral("a"), [](MeetingRecord &r) { r.folderId = "f"; }));
        QVERIFY(tasks::waitAll(5000, first, second));
        // Both fields are set, so neither update overwrote the other's change with an older copy
        // of the record.
        QCOMPARE(store.record(QStringLiteral("a"))->title, QStringLiteral("t"));
        QCOMPARE(store.record(QStringLiteral("a"))->folderId, QStringLiteral("f"));
    }

    void removals()
    {
        MeetingStore store(root());
        QVERIFY(waitLoaded(store));
        MeetingRecord a = rec("a", 1);
        // The audio path comes from the store itself, so deleteAudio and totalDiskUsage look for
        // the file where it was written.
        a.localAudioPath = store.audioPath(QStringLiteral("a"));
        QVERIFY(!run(store.upsert(a)).error);
        writeFile(root() + "/a.m4a", QByteArray(1000, 'x'));
        const auto usage = run(store.totalDiskUsage()).value;
        // The count is two, the JSON record and the audio, and the bytes are the record's size
        // plus the 1000 audio bytes.
        QCOMPARE(usage->count, 2);
        QCOMPARE(usage->bytes, QFileInfo(root() + "/a.json").size() + 1000);

        QVERIFY(!run(store.deleteAudio(QStringLiteral("a"))).error);
        QVERIFY(!QFileInfo::exists(root() + "/a.m4a"));
        // deleteAudio removes the file and clears localAudioPath, and the fresh store below shows
        // that the cleared path was written to disk.
        QVERIFY(!store.record(QStringLiteral("a"))->localAudioPath);
        MeetingStore reread(root());
        QVERIFY(waitLoaded(reread));
        QVERIFY(!reread.record(QStringLiteral("a"))->localAudioPath);

        QVERIFY(!run(store.remove(QStringLiteral("a"))).error);
        QVERIFY(!QFileInfo::exists(root() + "/a.json"));
        QVERIFY(store.meetings().isEmpty());
        // Removing an id that never existed succeeds.
        QVERIFY(!run(store.remove(QStringLiteral("never-was"))).error);
    }

    void refusesUnsafeIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("parent") << "../escape";
        QTest::newRow("encoded") << "%2e%2e";
        // 300 characters is refused for length alone.
        QTest::newRow("overlong") << QString(300, QLatin1Char('a'));
    }

    void refusesUnsafeIds()
    {
        QFETCH(QString, id);
        MeetingStore store(root());
        QVERIFY(waitLoaded(store));
        QVERIFY(tasks::as<MeetingStoreError>(run(store.upsert(rec(id, 1))).error));
        QVERIFY(tasks::as<MeetingStoreError>(run(store.remove(id)).error));
        QVERIFY(tasks::as<MeetingStoreError>(run(store.deleteAudio(id)).error));
        // An unsafe id is refused as the destination of a move as well.
        QVERIFY(tasks::as<MeetingStoreError>(run(store.moveAudio(QStringLiteral("a"), id)).error));
        QVERIFY(store.audioPath(id).isEmpty());
        QVERIFY(store.meetings().isEmpty());
        // Nothing may appear beside the Meetings folder or inside it, so none of the refused calls
        // touched the disk.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "Meetings" });
        QCOMPARE(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

TALVONA_TEST_MAIN(MeetingStoreTest)
#include "MeetingStoreTest.moc"
