/*
 * Holds the folder list on the interface thread and mirrors it to a JSON file through a Disk
 * object that runs jobs on a one-thread pool. reload reads on the worker, installs the result and
 * emits loaded the first time. create, rename and remove first await waitUntilLoaded, edit a copy
 * of the list, install it through setFolders (which sorts and emits foldersChanged), and then call
 * save to queue a write. keepAside carries a failed read forward, so the next write renames the
 * unreadable file before replacing it. remove afterwards clears folderId on the matching meetings.
 */
#include "Features/Meetings/Library/FoldersStore.h"

#include "Core/Net/DecodingError.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/WorkerCall.h"
#include "Storage/Settings/AppPaths.h"

#include <QCoro/QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUuid>
#include <QtDebug>

#include <algorithm>
#include <mutex>

// The file side of the store. Touched only by jobs of the store's one-thread
// pool, so reads and writes never overlap; the lock only makes that explicit.
struct FoldersStore::Disk
{
    // Copied from the store's path in its constructor, before the first job is queued.
    QString path;
    std::mutex lock;
    // Set by a read that could not take the file in; the next write first
    // moves the file aside.
    bool keepAside = false;

    struct ReadResult
    {
        QList<MeetingFolder> folders;
        // reload uses only folders; a damaged read is installed as an empty list.
        bool damaged = false;
    };

    ReadResult read()
    {
        std::lock_guard guard(lock);
        ReadResult out;
        QFile file(path);
        // A missing file is a normal empty start, not damage.
        if (!file.exists())
            return out;
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "[Talvona] folders file cannot be read; it is kept aside at the next change";
            keepAside = out.damaged = true;
            return out;
        }
        const QByteArray bytes = file.readAll();
        QJsonParseError error {};
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray()) {
            qWarning() << "[Talvona] folders file is not a JSON array; it is kept aside at the next change";
            keepAside = out.damaged = true;
            return out;
        }
        try {
            // A single non-object entry or a decode failure discards the whole list, not just that
            // entry.
            for (const QJsonValue &value : doc.array()) {
                if (!value.isObject())
                    throw DecodingError(QStringLiteral("folder is not an object"));
                out.folders.append(MeetingFolder::fromJson(value.toObject()));
            }
        } catch (const DecodingError &e) {
            qWarning() << "[Talvona] folders file does not decode:" << e.description
                       << "; it is kept aside at the next change";
            out.folders.clear();
            keepAside = out.damaged = true;
            return out;
        }
        // A stable sort, so folders with equal sortOrder keep their order from the file.
        std::stable_sort(out.folders.begin(), out.folders.end(),
            [](const MeetingFolder &a, const MeetingFolder &b) { return a.sortOrder < b.sortOrder; });
        // A good read cancels any pending rename of an earlier bad file.
        keepAside = false;
        return out;
    }

    // True when the bytes are on disk.
    bool write(const QByteArray &bytes)
    {
        std::lock_guard guard(lock);
        // Creates the data folder on the first write.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (keepAside && QFile::exists(path)) {
            // The name is "folders.json.bad-S" for the current seconds S, then "-1", "-2" and so
            // on are appended while that name is taken.
            const QString base = path + QStringLiteral(".bad-%1").arg(QDateTime::currentSecsSinceEpoch());
            QString aside = base;
            for (int n = 1; QFileInfo::exists(aside); ++n)
                aside = base + QStringLiteral("-%1").arg(n);
            if (!QFile::rename(path, aside)) {
                // Writing now would destroy what could not be read.
                qWarning() << "[Talvona] folders: could not keep the unreadable file aside; not saving";
                return false;
            }
            qWarning() << "[Talvona] folders: the unreadable file was kept as" << aside;
        }
        // Cleared before the write, because the bad file is already aside or was gone. A failed
        // write below does not bring the rename back.
        keepAside = false;
        // A false result here becomes saveFailed in save.
        if (!AppPaths::writeFileAtomically(path, bytes)) {
            qWarning() << "[Talvona] folders: could not write the folders file";
            return false;
        }
        return true;
    }
};

FoldersStore &FoldersStore::shared()
{
    // Built on first use and shared for the whole process; it is tied to the shared meeting store.
    static FoldersStore store(AppPaths::dataFile(QStringLiteral("folders.json")), &MeetingStore::shared());
    return store;
}

FoldersStore::FoldersStore(QString filePath, MeetingStore *meetings, QObject *parent)
    : QObject(parent)
    , m_path(std::move(filePath))
    , m_meetings(meetings)
    , m_disk(std::make_shared<Disk>())
{
    m_disk->path = m_path;
    // One thread: reads and writes keep the order in which they were asked for.
    m_pool.setMaxThreadCount(1);
    // The read is queued during construction. didLoad stays false until the worker finishes it.
    reload();
}

// Waits for queued reads and writes, so no job is still running when the store is gone.
FoldersStore::~FoldersStore() { m_pool.waitForDone(); }

std::optional<MeetingFolder> FoldersStore::folder(const std::optional<QString> &id) const
{
    // An absent id answers nothing without scanning the list.
    if (!id)
        return std::nullopt;
    for (const MeetingFolder &f : m_folders) {
        if (f.id == *id)
            return f;
    }
    return std::nullopt;
}

QCoro::Task<void> FoldersStore::waitUntilLoaded()
{
    if (m_didLoad)
        co_return;
    // Waiters resume in the order they started waiting: changes keep their order.
    co_await qCoro(this, &FoldersStore::loaded);
}

QCoro::Task<void> FoldersStore::reload()
{
    QPointer<FoldersStore> self(this);
    auto disk = m_disk;
    auto job = WorkerCall::start(&m_pool, [disk] { return disk->read(); });
    // The store may have been destroyed during the await; self is then null and no member is
    // touched.
    auto result = WorkerCall::take(co_await job);
    if (!self)
        co_return;
    setFolders(std::move(result.folders));
    // loaded fires only once. Later reloads report only through foldersChanged.
    if (!m_didLoad) {
        m_didLoad = true;
        Q_EMIT loaded();
    }
}

void FoldersStore::setFolders(QList<MeetingFolder> folders)
{
    // Every installed list is sorted here, so folders() keeps its order no matter which change
    // made it.
    std::stable_sort(folders.begin(), folders.end(),
        [](const MeetingFolder &a, const MeetingFolder &b) { return a.sortOrder < b.sortOrder; });
    m_folders = std::move(folders);
    Q_EMIT foldersChanged();
}

QCoro::Task<void> FoldersStore::save()
{
    // The list is taken now, on the interface thread, right after the change.
    QJsonArray array;
    for (const MeetingFolder &f : std::as_const(m_folders))
        array.append(f.toJson());
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);
    QPointer<FoldersStore> self(this);
    auto disk = m_disk;
    // The bytes are captured by value, so a later change cannot alter what this job writes.
    auto job = WorkerCall::start(&m_pool, [disk, bytes] { return disk->write(bytes); });
    const bool written = WorkerCall::take(co_await job);
    // A failure is counted only while the store still exists.
    if (!self || written)
        co_return;
    ++m_failedSaves;
    Q_EMIT saveFailed();
}

QCoro::Task<std::optional<MeetingFolder>> FoldersStore::create(QString name, std::optional<double> colorHint)
{
    QPointer<FoldersStore> self(this);
    auto loading = waitUntilLoaded();
    co_await loading;
    if (!self)
        co_return std::nullopt;
    const QString trimmed = name.trimmed();
    // A name that is blank after trimming creates and saves nothing.
    if (trimmed.isEmpty())
        co_return std::nullopt;
    // The new order is one above the highest present, so the folder sorts last. Orders 0, 5 and 2
    // give 6; an empty list gives 0.
    qint64 next = 0;
    if (!m_folders.isEmpty()) {
        const auto top = std::max_element(m_folders.cbegin(), m_folders.cend(),
            [](const MeetingFolder &a, const MeetingFolder &b) { return a.sortOrder < b.sortOrder; });
        next = top->sortOrder + 1;
    }
    MeetingFolder folder;
    folder.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    folder.name = trimmed;
    folder.colorHint = colorHint;
    folder.sortOrder = next;
    QList<MeetingFolder> list = m_folders;
    list.append(folder);
    setFolders(std::move(list));
    // The folder is returned once the save is done, even if it failed; failures are reported
    // through saveFailed.
    auto saving = save();
    co_await saving;
    co_return folder;
}

QCoro::Task<void> FoldersStore::rename(QString id, QString name)
{
    QPointer<FoldersStore> self(this);
    auto loading = waitUntilLoaded();
    co_await loading;
    if (!self)
        co_return;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        co_return;
    QList<MeetingFolder> list = m_folders;
    // Only the first folder with that id is renamed. Its sortOrder is untouched, so it keeps its
    // place.
    auto it = std::find_if(list.begin(), list.end(), [&](const MeetingFolder &f) { return f.id == id; });
    if (it == list.end())
        co_return;
    it->name = trimmed;
    setFolders(std::move(list));
    auto saving = save();
    co_await saving;
}

QCoro::Task<void> FoldersStore::remove(QString id)
{
    QPointer<FoldersStore> self(this);
    auto loading = waitUntilLoaded();
    co_await loading;
    if (!self)
        co_return;
    QList<MeetingFolder> list = m_folders;
    // Every folder with that id is removed. The file is rewritten even when none matched.
    list.removeIf([&](const MeetingFolder &f) { return f.id == id; });
    setFolders(std::move(list));
    auto saving = save();
    co_await saving;
    // m_meetings is null when no meeting store was given or it has since been destroyed.
    if (!self || !m_meetings)
        co_return;

    QStringList filed;
    // The ids are collected before any update, so the updates never run while meetings() is being
    // walked.
    for (const MeetingRecord &r : m_meetings->meetings()) {
        if (r.folderId == id)
            filed << r.meetingId;
    }
    for (const QString &meetingId : std::as_const(filed)) {
        // Checked again on each pass, since every update awaits and either store may be gone
        // meanwhile.
        if (!self || !m_meetings)
            co_return;
        try {
            auto updating = m_meetings->update(meetingId, [id](MeetingRecord &r) {
                // Checked again inside the update, so a record filed elsewhere in the meantime
                // keeps its new folder.
                if (r.folderId == id)
                    r.folderId.reset();
            });
            co_await updating;
        } catch (...) {
            // The record keeps its stale folderId and counts as unfiled.
            qWarning() << "[Talvona] folders: could not take meeting" << meetingId << "out of a deleted folder";
        }
    }
}
