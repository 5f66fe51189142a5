/*
 * Pure functions that pick the calls from all records and filter them by folder chip. isUnfiled
 * treats a missing folderId and one that names no existing folder alike, and both passes and
 * chipCounts build on it.
 */
#include "Features/Meetings/Library/CallListSelection.h"

namespace CallListSelection {

QList<MeetingRecord> callRecords(const QList<MeetingRecord> &records)
{
    QList<MeetingRecord> out;
    out.reserve(records.size());
    for (const MeetingRecord &r : records) {
        if (r.sourceKind() == MeetingSource::call)
            out.append(r);
    }
    return out;
}

bool isUnfiled(const MeetingRecord &record, const QSet<QString> &folderIds)
{
    // A call whose folder was removed from folderIds counts as unfiled.
    return !record.folderId || !folderIds.contains(*record.folderId);
}

bool passes(const MeetingRecord &record, const FolderFilter &filter, const QSet<QString> &folderIds)
{
    switch (filter.kind) {
    case FolderFilter::Kind::all:
        return true;
    case FolderFilter::Kind::unfiled:
        return isUnfiled(record, folderIds);
    case FolderFilter::Kind::folder:
        // Exact id match only; folderIds is not consulted here.
        return record.folderId && *record.folderId == filter.folderId;
    }
    // Reached only for a kind value outside the enum; such a filter lets everything through.
    return true;
}

QList<MeetingRecord> visibleRecords(
    const QList<MeetingRecord> &calls, const FolderFilter &filter, const QSet<QString> &folderIds)
{
    // The all filter returns the list as it is, with no per-record test.
    if (filter.kind == FolderFilter::Kind::all)
        return calls;
    QList<MeetingRecord> out;
    for (const MeetingRecord &r : calls) {
        if (passes(r, filter, folderIds))
            out.append(r);
    }
    return out;
}

ChipCounts chipCounts(const QList<MeetingRecord> &calls, const QSet<QString> &folderIds)
{
    ChipCounts counts;
    counts.all = int(calls.size());
    for (const MeetingRecord &r : calls) {
        // perFolder counts by folderId even when that folder is not in folderIds, so such a call
        // is counted both there and in unfiled.
        if (r.folderId)
            ++counts.perFolder[*r.folderId];
        if (isUnfiled(r, folderIds))
            ++counts.unfiled;
    }
    return counts;
}

} // namespace CallListSelection
