#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"
#include "Features/Meetings/Sync/MeetingStoreIO.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

// The owner of the meeting records: one "<id>.json" beside one "<id>.m4a" per
// meeting in the meetings folder (~/.local/share/Talvona/Meetings, 0700, files
// 0600), and the list every screen observes, newest first.
//
// The folder is scanned once, on a worker thread, when the store is made;
// meetings() is empty and didLoad() false until then. A record inserted while
// the scan runs stays in the list. Writes, moves and removals run on one
// worker thread, in the order they were asked for, and the list changes only
// after the file work succeeded. Ids that are not one safe file name are
// refused (logged, MeetingStoreError). Interface thread only.
class MeetingStore : public QObject
{
    Q_OBJECT

public:
    static MeetingStore &shared();
    // The folder of the shared store.
    static QString sharedRoot();

    // A store on its own folder; starts the scan.
    explicit MeetingStore(QString root, QObject *parent = nullptr);
    ~MeetingStore() override;

    QString rootDirectory() const { return m_io.root; }
    // Empty for a refused id.
    QString audioPath(const QString &id) const { return m_io.audioPath(id); }
    QString metadataPath(const QString &id) const { return m_io.metadataPath(id); }
    // Creates the folder when missing and returns it; throws MeetingStoreError.
    QString ensureRootExists() const;

    const QList<MeetingRecord> &meetings() const { return m_meetings; }
    bool didLoad() const { return m_didLoad; }
    std::optional<MeetingRecord> record(const QString &id) const;

    // Resolves once the start-up scan has finished (at once when it has).
    QCoro::Task<void> waitUntilLoaded();

    // Writes the record's file, then puts it in the list. Throws
    // MeetingStoreError and leaves the list as it was when the write fails.
    QCoro::Task<void> upsert(MeetingRecord record);
    // Changes one record and writes it; a missing id does nothing. The change
    // applies to the newest version, also one whose write is still running.
    QCoro::Task<void> update(QString id, std::function<void(MeetingRecord &)> change);
    // Removes "<id>.json" and "<id>.m4a", then the record from the list.
    QCoro::Task<void> remove(QString id);
    // Removes "<id>.m4a" and clears the record's localAudioPath (written too).
    QCoro::Task<void> deleteAudio(QString id);
    // Moves "<from>.m4a" to "<to>.m4a", replacing a file already there.
    QCoro::Task<void> moveAudio(QString from, QString to);
    // Size and number of the items in the folder; failures count as nothing.
    QCoro::Task<MeetingStoreIO::DiskUsage> totalDiskUsage();

Q_SIGNALS:
    void meetingsChanged();
    void loaded();

private:
    QCoro::Task<void> reload();
    void publish(QList<MeetingRecord> list);
    void checkId(const QString &id) const;

    MeetingStoreIO m_io;
    QThreadPool m_pool;
    QList<MeetingRecord> m_meetings;
    bool m_didLoad = false;
    bool m_scanning = false;
    // Ids removed while the scan ran: the scan's copy must not bring them back.
    QSet<QString> m_removedDuringScan;
    // The newest version of records whose write is still running, and how
    // many writes of each are.
    QHash<QString, MeetingRecord> m_latest;
    QHash<QString, int> m_writesRunning;
};
