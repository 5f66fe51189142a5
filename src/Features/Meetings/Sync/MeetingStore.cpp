/*
 * Keeps the in-memory list of meeting records that mirrors the files under a root folder. All file
 * work runs on a copy of MeetingStoreIO in a one-thread pool, and the results are applied back on
 * the calling thread. Each change is published sorted newest first with meetingsChanged. reload()
 * merges a scan with writes and removals made while it ran, and m_latest lets update() build on a
 * write still in flight. Every coroutine holds a QPointer and stops if the store is destroyed
 * during its wait.
 */
#include "Features/Meetings/Sync/MeetingStore.h"

#include "Features/Meetings/Model/MeetingId.h"
#include "Features/Meetings/Sync/MeetingStoreError.h"
#include "Features/Meetings/Sync/WorkerCall.h"
#include "Storage/Settings/AppPaths.h"

#include <QCoro/QCoroFuture>
#include <QCoroSignal>
#include <QDebug>
#include <QPointer>

MeetingStore &MeetingStore::shared()
{
    // Never destroyed: file work may still finish while the program shuts down.
    static MeetingStore *store = new MeetingStore(sharedRoot());
    return *store;
}

QString MeetingStore::sharedRoot() { return AppPaths::dataDir() + QStringLiteral("/Meetings"); }

MeetingStore::MeetingStore(QString root, QObject *parent)
    : QObject(parent)
{
    m_io.root = std::move(root);
    // One thread: file work runs in the order it was asked for.
    m_pool.setMaxThreadCount(1);
    // Not awaited here; callers use waitUntilLoaded() for its end.
    reload();
}

// Blocks until queued file jobs have finished.
MeetingStore::~MeetingStore() { m_pool.waitForDone(); }

QString MeetingStore::ensureRootExists() const
{
    m_io.ensureRoot();
    return m_io.root;
}

std::optional<MeetingRecord> MeetingStore::record(const QString &id) const
{
    for (const MeetingRecord &r : m_meetings) {
        if (r.meetingId == id)
            return r;
    }
    return std::nullopt;
}

void MeetingStore::checkId(const QString &id) const
{
    if (MeetingId::isValid(id))
        return;
    qWarning().noquote() << QStringLiteral("[Talvona] meetings: refused unsafe meeting id \"%1\"").arg(id.left(200));
    throw MeetingStoreError(QStringLiteral("refused meeting id ") + id.left(200));
}

QCoro::Task<void> MeetingStore::reload()
{
    m_scanning = true;
    QPointer<MeetingStore> self(this);
    // The job gets its own copy of the IO object, so the worker thread never reads the store's
    // members.
    const MeetingStoreIO io = m_io;
    auto job = WorkerCall::start(&m_pool, [io] { return io.scan(); });
    QList<MeetingRecord> scanned = WorkerCall::take(co_await job);
    if (!self)
        co_return;
    // Records written while the scan ran are newer than their files' old
    // contents; removed ones stay removed.
    QList<MeetingRecord> merged;
    // Records already in memory win over scanned ones with the same id, and ids removed during the
    // scan are skipped. For example, a scan of A, B, C with B' upserted and C removed during it
    // gives B', A, then sorted.
    for (MeetingRecord &r : scanned) {
        if (m_removedDuringScan.contains(r.meetingId))
            continue;
        bool replaced = false;
        for (const MeetingRecord &current : m_meetings) {
            if (current.meetingId == r.meetingId) {
                replaced = true;
                break;
            }
        }
        if (!replaced)
            merged.append(std::move(r));
    }
    merged = m_meetings + merged;
    m_scanning = false;
    m_removedDuringScan.clear();
    publish(std::move(merged));
    m_didLoad = true;
    Q_EMIT loaded();
}

QCoro::Task<void> MeetingStore::waitUntilLoaded()
{
    // Set only by the first finished reload(); until then the caller waits for the loaded signal.
    if (m_didLoad)
        co_return;
    co_await qCoro(this, &MeetingStore::loaded);
}

void MeetingStore::publish(QList<MeetingRecord> list)
{
    MeetingStoreIO::sortNewestFirst(list);
    m_meetings = std::move(list);
    Q_EMIT meetingsChanged();
}

QCoro::Task<void> MeetingStore::upsert(MeetingRecord record)
{
    checkId(record.meetingId);
    const QString id = record.meetingId;
    // While writes for an id are pending, m_latest holds the newest record for it. The counter
    // keeps that record until the last of several overlapping writes ends.
    m_latest.insert(id, record);
    ++m_writesRunning[id];
    QPointer<MeetingStore> self(this);
    const MeetingStoreIO io = m_io;
    std::exception_ptr failure;
    try {
        auto job = WorkerCall::start(&m_pool, [io, record] { io.write(record); });
        WorkerCall::take(co_await job);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Decremented on failure too, so a failed write does not leave its record in m_latest.
    if (--m_writesRunning[id] == 0) {
        m_writesRunning.remove(id);
        m_latest.remove(id);
    }
    // The failure is logged when it is a MeetingStoreError and rethrown to the caller; the
    // published list stays unchanged.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const MeetingStoreError &e) {
            qWarning().noquote() << QStringLiteral("[Talvona] meetings: ") + e.description;
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    // A record written after a removal during the scan must not be skipped when the scan is
    // merged.
    m_removedDuringScan.remove(id);
    QList<MeetingRecord> list = m_meetings;
    bool replaced = false;
    for (MeetingRecord &r : list) {
        if (r.meetingId == id) {
            r = record;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        list.prepend(record);
    publish(std::move(list));
}

QCoro::Task<void> MeetingStore::update(QString id, std::function<void(MeetingRecord &)> change)
{
    std::optional<MeetingRecord> current;
    // Starts from a record still being written, so two quick updates combine instead of the second
    // dropping the first's change. An unknown id does nothing.
    if (m_latest.contains(id))
        current = m_latest.value(id);
    else
        current = record(id);
    if (!current)
        co_return;
    change(*current);
    co_await upsert(std::move(*current));
}

QCoro::Task<void> MeetingStore::remove(QString id)
{
    checkId(id);
    QPointer<MeetingStore> self(this);
    const MeetingStoreIO io = m_io;
    auto job = WorkerCall::start(&m_pool, [io, id] { io.removeAll(id); });
    WorkerCall::take(co_await job);
    if (!self)
        co_return;
    // Stops a running scan, which may still have read the removed files, from bringing the record
    // back.
    if (m_scanning)
        m_removedDuringScan.insert(id);
    QList<MeetingRecord> list = m_meetings;
    list.removeIf([&](const MeetingRecord &r) { return r.meetingId == id; });
    publish(std::move(list));
}

QCoro::Task<void> MeetingStore::deleteAudio(QString id)
{
    checkId(id);
    QPointer<MeetingStore> self(this);
    const MeetingStoreIO io = m_io;
    auto job = WorkerCall::start(&m_pool, [io, id] { io.removeAudio(id); });
    WorkerCall::take(co_await job);
    if (!self)
        co_return;
    // Written as well, so that the record does not name the removed file again
    // after the next start.
    std::function<void(MeetingRecord &)> clear = [](MeetingRecord &r) { r.localAudioPath.reset(); };
    // Goes through upsert, so the cleared path is written to disk and published.
    co_await update(id, std::move(clear));
}

QCoro::Task<void> MeetingStore::moveAudio(QString from, QString to)
{
    checkId(from);
    checkId(to);
    const MeetingStoreIO io = m_io;
    auto job = WorkerCall::start(&m_pool, [io, from, to] { io.moveAudio(from, to); });
    // Only the files move; the in-memory records are left as they are.
    WorkerCall::take(co_await job);
}

QCoro::Task<MeetingStoreIO::DiskUsage> MeetingStore::totalDiskUsage()
{
    const MeetingStoreIO io = m_io;
    auto job = WorkerCall::start(&m_pool, [io] { return io.diskUsage(); });
    // Runs behind any earlier file work queued on the pool.
    co_return WorkerCall::take(co_await job);
}
