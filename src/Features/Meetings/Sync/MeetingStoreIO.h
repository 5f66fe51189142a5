#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"

#include <QList>
#include <QString>

// The file work of the meeting store, on one folder. Every function is
// blocking and meant for a worker thread; none touches shared state.
struct MeetingStoreIO
{
    QString root; // the meetings folder

    struct DiskUsage
    {
        qint64 bytes = 0;
        int count = 0;
    };

    // "<root>/<id>.json" and "<root>/<id>.m4a"; empty for an id that is not one
    // safe file name.
    QString metadataPath(const QString &id) const;
    QString audioPath(const QString &id) const;

    // Creates the folder (0700) when missing. Throws MeetingStoreError.
    void ensureRoot() const;

    // Every record in the folder, newest first (stable for equal dates). A
    // ".json" file that does not read as a record, or whose id is not a safe
    // file name, is renamed to "<name>.damaged-<seconds>" and logged; it is
    // never removed. Hidden files and other extensions are left alone.
    QList<MeetingRecord> scan() const;

    // Writes "<id>.json" atomically with mode 0600. Throws MeetingStoreError.
    void write(const MeetingRecord &record) const;
    // Removes "<id>.json", then "<id>.m4a"; missing files are no error.
    void removeAll(const QString &id) const;
    void removeAudio(const QString &id) const;
    // Moves "<from>.m4a" to "<to>.m4a", replacing a file already there.
    void moveAudio(const QString &from, const QString &to) const;
    DiskUsage diskUsage() const;

    // Newest first; equal dates keep their order.
    static void sortNewestFirst(QList<MeetingRecord> &records);
};
