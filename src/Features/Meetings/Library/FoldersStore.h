#pragma once

#include "Features/Meetings/Library/MeetingFolder.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

class MeetingStore;

// The user's local folders of call recordings, kept in "folders.json" in the
// data folder: an indented JSON array, keys sorted, in the list's order.
//
// The file is read once, on a worker thread, when the store is made; folders()
// is empty and didLoad() false until then. Changes asked for before that wait
// for the read, so they apply to the stored folders, never to an empty list.
// Every change rewrites the whole file from the list as it stood right after
// that change; the writes run one at a time on one worker thread in the order
// the changes were made, so the newest list is always written last.
//
// A file that cannot be read or decoded counts as no folders, and is renamed
// to "folders.json.bad-<seconds since 1970>" before the first write replaces
// it, so nothing it held is lost. When it cannot be renamed, nothing is written.
// Interface thread only.
class FoldersStore : public QObject
{
    Q_OBJECT

public:
    static FoldersStore &shared();

    // A store on its own file. `meetings` (may be null) is the store whose
    // records lose their folderId when their folder is deleted.
    FoldersStore(QString filePath, MeetingStore *meetings, QObject *parent = nullptr);
    ~FoldersStore() override;

    QString filePath() const { return m_path; }
    // In ascending sortOrder, ties in their previous order.
    const QList<MeetingFolder> &folders() const { return m_folders; }
    bool didLoad() const { return m_didLoad; }
    // The first folder with that id; nothing for an absent id or an unknown one.
    std::optional<MeetingFolder> folder(const std::optional<QString> &id) const;

    // Resolves once the first read has finished (at once when it has).
    QCoro::Task<void> waitUntilLoaded();
    // Trims the name (spaces and line breaks); a blank one makes nothing.
    // Otherwise adds a folder last, writes the file and returns the folder.
    QCoro::Task<std::optional<MeetingFolder>> create(QString name, std::optional<double> colorHint = std::nullopt);
    // A blank name or an unknown id changes and writes nothing; the folder keeps its place.
    QCoro::Task<void> rename(QString id, QString name);
    // Removes the folder, writes the file (even for an unknown id), then takes
    // every meeting filed under that id out of it, one after another; a failed
    // record update is logged and the others go on.
    QCoro::Task<void> remove(QString id);
    // Reads the file again and replaces the list.
    QCoro::Task<void> reload();

    // How many writes have failed so far (logged each time).
    int failedSaves() const { return m_failedSaves; }

Q_SIGNALS:
    void foldersChanged();
    void loaded();
    // A write of the file failed: the folders in memory are not on disk.
    void saveFailed();

private:
    struct Disk;
    QCoro::Task<void> save();
    void setFolders(QList<MeetingFolder> folders);

    QString m_path;
    QPointer<MeetingStore> m_meetings;
    QThreadPool m_pool;
    std::shared_ptr<Disk> m_disk;
    QList<MeetingFolder> m_folders;
    bool m_didLoad = false;
    int m_failedSaves = 0;
};
