/*
 * Keeps meeting state behind one mutex and answers the meeting routes of a FakeBackend through
 * lambdas that share that state. initiate creates meetings. post, get and other parse the path
 * with split, take the lock, find the meeting and dispatch on the action. Faults armed per chunk
 * index alter the next chunk posts of any meeting. finalize checks the held chunks against its
 * body, and status polls after finalize step through the script. The public methods arm faults and
 * inspect meetings under the same lock.
 */
#include "FakeMeetingBackend.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>

namespace fake {

namespace {

    Reply jsonReply(int status, const QJsonObject &o)
    {
        return Reply::json(status, QJsonDocument(o).toJson(QJsonDocument::Compact));
    }

    Reply notFound() { return Reply::json(404, R"({"code":"not_found","message":"Встреча не найдена"})"); }

    // times counts how many further posts of the chunk index are still altered; an entry that
    // reaches zero stays in the map but is ignored.
    struct Fault
    {
        enum Kind { reply, drop, deny } kind;
        int times;
        Reply answer;
    };

} // namespace

struct FakeMeetingBackend::Impl
{
    mutable std::mutex mutex;
    QMap<QString, Meeting> meetings;
    QMap<int, Fault> faults; // by chunk index
    QStringList script { "QUEUED", "TRANSCRIBING", "SUMMARIZING", "DONE" };
    int initiated = 0;
    int initiateDelayMs = 0;
    bool keepBytes = true;
    qint64 bytes = 0;

    // "/v1/meeting/<id>/<action>" -> id and action ("" for the meeting itself).
    static bool split(const QString &path, QString &id, QString &action)
    {
        // For example, "/v1/meeting/mtg-1/chunk" gives id mtg-1 and action chunk. "/v1/meeting/"
        // splits into one empty part, and a path with three or more parts is refused; both end in
        // 404 at the caller.
        const QString rest = path.mid(QStringLiteral("/v1/meeting/").size());
        const QStringList parts = rest.split(QLatin1Char('/'));
        if (parts.isEmpty() || parts.size() > 2 || parts[0].isEmpty())
            return false;
        id = parts[0];
        action = parts.size() == 2 ? parts[1] : QString();
        return true;
    }

    QString statusOf(const Meeting &m) const
    {
        // Until finalize the status is UPLOADING whatever the script says. Afterwards the poll
        // count indexes the script, clamped to its last entry, so with the default script poll 0
        // gives QUEUED and poll 7 gives DONE.
        if (!m.finalized)
            return QStringLiteral("UPLOADING");
        return script.value(std::min<qsizetype>(m.statusPolls, script.size() - 1));
    }

    QJsonObject view(const Meeting &m, bool full) const
    {
        QJsonObject o { { "meetingId", m.id }, { "status", statusOf(m) }, { "progress", m.finalized ? 50 : 0 },
            { "createdAt", "2026-01-01T10:00:00.250Z" }, { "durationSeconds", m.finalizeBody.value("durationSec") } };
        // durationSeconds is copied from the finalize body's durationSec and falls back to 0 when
        // that is absent or not a number, including before finalize.
        if (!o.value("durationSeconds").isDouble())
            o.insert("durationSeconds", 0);
        if (m.finalizeBody.contains("channelLayout"))
            o.insert("channelLayout", m.finalizeBody.value("channelLayout"));
        if (m.initiateBody.contains("source"))
            o.insert("source", m.initiateBody.value("source"));
        if (m.initiateBody.contains("noteDate"))
            o.insert("noteDate", m.initiateBody.value("noteDate"));
        // Transcript, title and summary appear only in the full view, and only once the scripted
        // status reads DONE.
        if (full && statusOf(m) == QLatin1String("DONE")) {
            o.insert("title", "Встреча со стенда");
            o.insert("transcript",
                QJsonObject { { "segments",
                                  QJsonArray { QJsonObject { { "speakerId", "s1" }, { "startSeconds", 0.0 },
                                      { "endSeconds", 1.5 }, { "text", "Добрый день" } } } },
                    { "speakers", QJsonArray { QJsonObject { { "id", "s1" }, { "channelHint", "user" } } } } });
            o.insert("summary",
                QJsonObject { { "text", "Короткая встреча" }, { "keyPoints", QJsonArray { "Приветствие" } },
                    { "actionItems", QJsonArray() } });
        }
        return o;
    }

    Reply initiate(const RecordedRequest &req)
    {
        std::lock_guard lock(mutex);
        Meeting m;
        // Ids come from the pre-incremented counter, so the first meeting is mtg-1. The meeting is
        // stored at once, even when the reply itself is delayed.
        m.id = QStringLiteral("mtg-%1").arg(++initiated);
        m.initiateBody = QJsonDocument::fromJson(req.body).object();
        meetings.insert(m.id, m);
        Reply r = jsonReply(200, { { "meetingId", m.id }, { "maxChunkSize", 10485760 }, { "status", "UPLOADING" } });
        r.delayMs = initiateDelayMs;
        return r;
    }

    Reply chunk(Meeting &m, const RecordedRequest &req)
    {
        int index = -1;
        QByteArray content;
        for (const auto &part : req.parts) {
            if (part.name == QLatin1String("chunkIndex"))
                index = part.content.toInt();
            else if (part.name == QLatin1String("chunk"))
                content = part.content;
        }
        // A post without a chunkIndex part is refused before anything is counted or stored.
        if (index < 0)
            return Reply::json(400, R"({"code":"bad_request","message":"no chunkIndex"})");
        // The post is counted before faults are checked, so altered posts show up in chunkPosts
        // too.
        ++m.chunkPosts[index];
        auto fault = faults.find(index);
        if (fault != faults.end() && fault->times > 0) {
            // Each post of an armed index uses up one of its times; once none are left, posts of
            // that index go through normally.
            --fault->times;
            const Fault f = *fault;
            if (f.kind == Fault::reply)
                return f.answer;
            if (f.kind == Fault::deny)
                return jsonReply(200, { { "received", false }, { "chunkIndex", index } });
            // A dropped reply still stores the chunk, so a retry finds it already held.
            store(m, index, content);
            Reply r = jsonReply(200, { { "received", true }, { "chunkIndex", index } });
            r.drop = true;
            return r;
        }
        store(m, index, content);
        return jsonReply(200, { { "received", true }, { "chunkIndex", index } });
    }

    void store(Meeting &m, int index, const QByteArray &content)
    {
        // bytes grows on every store, even when the index is already held: posting a 100-byte
        // chunk 0 twice gives 200 here but one 100-byte entry in chunks.
        bytes += content.size();
        // Without keepBytes a zero-filled array of the same length is kept, so finalize's size
        // check still passes while assembled() returns zeros.
        m.chunks.insert(index, keepBytes ? content : QByteArray(content.size(), '\0'));
    }

    Reply finalize(Meeting &m, const RecordedRequest &req)
    {
        if (m.finalized)
            return Reply::json(409, R"({"code":"invalid_state","message":"Загрузка уже завершена"})");
        const QJsonObject body = QJsonDocument::fromJson(req.body).object();
        const int total = body.value("totalChunks").toInt();
        qint64 size = 0;
        // Indexes 0 to totalChunks-1 must all be held, and extra indexes are ignored. For example,
        // chunks of 4 and 3 bytes with totalChunks 2 pass only if fileSize is 7.
        for (int i = 0; i < total; ++i) {
            if (!m.chunks.contains(i))
                return Reply::json(409, R"({"code":"incomplete_upload","message":"Не хватает частей записи"})");
            size += m.chunks.value(i).size();
        }
        if (size != qint64(body.value("fileSize").toDouble()))
            return Reply::json(409, R"({"code":"incomplete_upload","message":"Размер не сходится"})");
        m.finalized = true;
        m.finalizeBody = body;
        return jsonReply(
            200, { { "meetingId", m.id }, { "status", "QUEUED" }, { "estimatedReadyAt", "2026-01-01T10:05:00Z" } });
    }

    Reply post(const RecordedRequest &req)
    {
        QString id, action;
        // The path is parsed before the lock is taken; chunk and finalize then run with the mutex
        // already held by this call.
        if (!split(req.path, id, action))
            return notFound();
        std::lock_guard lock(mutex);
        auto it = meetings.find(id);
        if (it == meetings.end())
            return notFound();
        if (action == QLatin1String("chunk"))
            return chunk(*it, req);
        if (action == QLatin1String("finalize"))
            return finalize(*it, req);
        // ack only marks the meeting, and reprocess and resummarize change no state.
        if (action == QLatin1String("ack")) {
            it->acked = true;
            return Reply::empty(204);
        }
        if (action == QLatin1String("reprocess"))
            return Reply::empty(204);
        if (action == QLatin1String("resummarize"))
            return jsonReply(200, { { "title", "Новое название" } });
        return notFound();
    }

    Reply get(const RecordedRequest &req)
    {
        QString id, action;
        if (!split(req.path, id, action))
            return notFound();
        std::lock_guard lock(mutex);
        auto it = meetings.find(id);
        if (it == meetings.end())
            return notFound();
        if (action == QLatin1String("status")) {
            // The reply is built before the poll count rises, so the first poll after finalize
            // shows the script's first status. Polls made before finalize do not advance it.
            const Reply r = jsonReply(200, view(*it, false));
            if (it->finalized)
                ++it->statusPolls;
            return r;
        }
        if (action.isEmpty())
            return jsonReply(200, view(*it, true));
        return notFound();
    }

    Reply other(const RecordedRequest &req)
    {
        QString id, action;
        // Only the bare meeting path is accepted. DELETE removes the meeting, while PATCH only
        // confirms that it exists.
        if (!split(req.path, id, action) || !action.isEmpty())
            return notFound();
        std::lock_guard lock(mutex);
        if (!meetings.contains(id))
            return notFound();
        if (req.method == QLatin1String("DELETE"))
            meetings.remove(id);
        return Reply::empty(204);
    }
};

FakeMeetingBackend::FakeMeetingBackend(FakeBackend &backend)
    : d(std::make_shared<Impl>())
{
    // The handlers hold the state, so they stay valid whatever outlives what.
    std::shared_ptr<Impl> impl = d;
    const QString any = QStringLiteral("/v1/meeting/*");
    backend.on("POST", any, Handler([impl](const RecordedRequest &r) { return impl->post(r); }));
    backend.on("GET", any, Handler([impl](const RecordedRequest &r) { return impl->get(r); }));
    backend.on("DELETE", any, Handler([impl](const RecordedRequest &r) { return impl->other(r); }));
    backend.on("PATCH", any, Handler([impl](const RecordedRequest &r) { return impl->other(r); }));
    // This route is registered after the wildcard POST. If this path reached post() instead, split
    // would take initiate as a meeting id and answer 404.
    backend.on("POST", QStringLiteral("/v1/meeting/initiate"),
        Handler([impl](const RecordedRequest &r) { return impl->initiate(r); }));
}

FakeMeetingBackend::~FakeMeetingBackend() = default;

void FakeMeetingBackend::setInitiateDelay(int ms)
{
    std::lock_guard lock(d->mutex);
    d->initiateDelayMs = ms;
}

void FakeMeetingBackend::setStatusScript(const QStringList &statuses)
{
    std::lock_guard lock(d->mutex);
    d->script = statuses;
}

void FakeMeetingBackend::failChunk(int index, int times, const Reply &reply)
{
    std::lock_guard lock(d->mutex);
    d->faults.insert(index, Fault { Fault::reply, times, reply });
}

void FakeMeetingBackend::dropChunkReply(int index, int times)
{
    std::lock_guard lock(d->mutex);
    d->faults.insert(index, Fault { Fault::drop, times, {} });
}

void FakeMeetingBackend::denyChunk(int index, int times)
{
    std::lock_guard lock(d->mutex);
    d->faults.insert(index, Fault { Fault::deny, times, {} });
}

void FakeMeetingBackend::hold(const QString &id, int index, const QByteArray &bytes)
{
    std::lock_guard lock(d->mutex);
    // Unknown ids are ignored, and held bytes are not added to bytesReceived.
    if (d->meetings.contains(id))
        d->meetings[id].chunks.insert(index, bytes);
}

void FakeMeetingBackend::setKeepBytes(bool keep)
{
    std::lock_guard lock(d->mutex);
    d->keepBytes = keep;
}

int FakeMeetingBackend::initiateCount() const
{
    std::lock_guard lock(d->mutex);
    return d->initiated;
}

QStringList FakeMeetingBackend::meetingIds() const
{
    std::lock_guard lock(d->mutex);
    return d->meetings.keys();
}

FakeMeetingBackend::Meeting FakeMeetingBackend::meeting(const QString &id) const
{
    std::lock_guard lock(d->mutex);
    return d->meetings.value(id);
}

QByteArray FakeMeetingBackend::assembled(const QString &id) const
{
    std::lock_guard lock(d->mutex);
    QByteArray out;
    // QMap iterates in ascending index order, so missing indexes are simply skipped in the joined
    // output.
    for (const QByteArray &c : d->meetings.value(id).chunks)
        out.append(c);
    return out;
}

qint64 FakeMeetingBackend::bytesReceived() const
{
    std::lock_guard lock(d->mutex);
    return d->bytes;
}

} // namespace fake
