#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Which calls the meetings screen lists, as pure functions of the records and
// the ids of the folders that exist.
namespace CallListSelection {

// The chip that is selected: one folder, every call, or the calls in no
// existing folder.
struct FolderFilter
{
    enum class Kind { folder, all, unfiled };
    Kind kind = Kind::all;
    QString folderId; // only for Kind::folder

    static FolderFilter all() { return {}; }
    static FolderFilter unfiled() { return { Kind::unfiled, {} }; }
    static FolderFilter folder(QString id) { return { Kind::folder, std::move(id) }; }
    bool operator==(const FolderFilter &) const = default;
};

// The calls among the records, in their order (a record without source is a call).
QList<MeetingRecord> callRecords(const QList<MeetingRecord> &records);
// True when the call has no folderId or one that names no existing folder.
bool isUnfiled(const MeetingRecord &record, const QSet<QString> &folderIds);
bool passes(const MeetingRecord &record, const FolderFilter &filter, const QSet<QString> &folderIds);
// The calls that pass the filter, in their order.
QList<MeetingRecord> visibleRecords(
    const QList<MeetingRecord> &calls, const FolderFilter &filter, const QSet<QString> &folderIds);

struct ChipCounts
{
    int all = 0;
    int unfiled = 0;
    QHash<QString, int> perFolder; // exact folderId matches; absent means 0
    int inFolder(const QString &id) const { return perFolder.value(id, 0); }
};
ChipCounts chipCounts(const QList<MeetingRecord> &calls, const QSet<QString> &folderIds);

} // namespace CallListSelection
