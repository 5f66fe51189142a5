/*
 * Implements the meeting upload calls: JSON encoding and decoding of the initiate, finalize,
 * resummarize and chunk replies, and the chunked upload loop. upload reads the file size on a
 * worker thread. Then, for each chunk the server does not hold, it builds the multipart body off
 * the interface thread and posts it through postChunkWithRetry, and it ends by posting finalize.
 * postChunkWithRetry calls postChunkOnce up to five times with doubling waits. postChunkOnce sends
 * on a worker thread via sendChunk, resends once after a token rotation on 401, and turns a
 * non-2xx or unconfirmed reply into an exception. Awaits in the chunk path are followed by a
 * liveness check, so a coroutine resumed after its client was destroyed throws instead of using
 * it.
 */
#include "Features/Meetings/Sync/MeetingUploadClient.h"

#include "Core/Net/BackendJson.h"
#include "Core/Net/DecodingError.h"
#include "Core/Net/TransportError.h"
#include "Core/Session/AuthSession.h"
#include "Features/Meetings/Model/MeetingId.h"
#include "Features/Meetings/Model/MeetingJson.h"
#include "Features/Meetings/Sync/MeetingChunkBody.h"
#include "Features/Meetings/Sync/MeetingChunkPoster.h"
#include "Features/Meetings/Sync/MeetingUploadError.h"
#include "Features/Meetings/Sync/WorkerCall.h"

#include <QCoro/QCoroFuture>
#include <QCoroTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimeZone>

#include <cstring>
#include <memory>

namespace {

const QString kJson = QStringLiteral("application/json");

// Refuses any id MeetingId::isValid rejects before it reaches a URL, logging at most 200
// characters of it. A valid id <id> with suffix "/chunk" gives "/v1/meeting/<id>/chunk".
QString meetingPath(const QString &id, const char *suffix)
{
    if (!MeetingId::isValid(id)) {
        qWarning().noquote()
            << QStringLiteral("[Talvona] meetings: refused unsafe meeting id \"%1\"").arg(id.left(200));
        throw MeetingUploadError(
            MeetingUploadError::unsafeMeetingId, QStringLiteral("Некорректный идентификатор встречи"));
    }
    return QStringLiteral("/v1/meeting/") + id + QLatin1String(suffix);
}

// Compact JSON bytes, used for every JSON request body.
QByteArray encode(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

struct ChunkReply
{
    int status = 0;
    QByteArray body;
};

// True for 4xx replies that a retry cannot change. 408 (request timeout) and 429 (too many
// requests) are excluded because a later attempt may succeed. For example, 404 gives true, while
// 429 and 503 give false.
bool isClientError(int status) { return status >= 400 && status <= 499 && status != 408 && status != 429; }

struct FileFacts
{
    qint64 size = 0;
};

// Worker thread: the size of the recording as it is now.
FileFacts readFacts(const QString &path)
{
    // A file that cannot be opened is reported as unreadableFile. The size then comes from
    // QFileInfo, and anything that is not a regular file gives unknownSize.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw MeetingUploadError(MeetingUploadError::unreadableFile,
            QStringLiteral("Не удалось открыть файл записи: ") + file.errorString());
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        throw MeetingUploadError(MeetingUploadError::unknownSize, QStringLiteral("Не удалось определить размер файла"));
    return FileFacts { info.size() };
}

// Worker thread: the request body of chunk `index`, exactly `length` bytes
// of the file from `offset` read straight into their place in it, so that
// the interface thread neither reads nor copies the 10 MiB.
MeetingUploadClient::ChunkBody readChunkBody(const QString &path, qint64 offset, qint64 length, int index)
{
    QFile file(path);
    // A failed open or seek is reported as unreadableFile with Qt's error text.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        throw MeetingUploadError(MeetingUploadError::unreadableFile,
            QStringLiteral("Не удалось прочитать файл записи: ") + file.errorString());
    }
    MeetingUploadClient::ChunkBody chunk;
    chunk.boundary = MeetingChunkBody::newBoundary();
    const QByteArray head = MeetingChunkBody::head(chunk.boundary, index);
    const QByteArray tail = MeetingChunkBody::tail(chunk.boundary);
    // The body is the head, then `length` chunk bytes, then the tail. offset and length record
    // where the chunk sits, so a retry can cut it back out; a 120-byte head puts the chunk at
    // [120, 120 + length).
    chunk.offset = head.size();
    chunk.length = qsizetype(length);
    chunk.body = QByteArray(head.size() + chunk.length + tail.size(), Qt::Uninitialized);
    char *out = chunk.body.data();
    memcpy(out, head.constData(), size_t(head.size()));
    qint64 have = 0;
    // QFile::read may return fewer bytes than asked, so reading loops until the chunk is full. A
    // return of 0 (end of file) or -1 (error) stops the loop early, and the length check below
    // catches it.
    while (have < length) {
        const qint64 n = file.read(out + chunk.offset + have, length - have);
        if (n <= 0)
            break;
        have += n;
    }
    if (have != length) {
        // A file that shrank would otherwise go up short without a word.
        throw MeetingUploadError(
            MeetingUploadError::fileChanged, QStringLiteral("Файл записи изменился во время загрузки"));
    }
    memcpy(out + chunk.offset + chunk.length, tail.constData(), size_t(tail.size()));
    return chunk;
}

// One exchange: the reply's status and body, or the transport failure. The
// request is built here; it is sent and read on a worker thread, over a
// connection of its own that takes the body in large blocks.
QCoro::Task<ChunkReply> sendChunk(
    AuthSession *s, QString path, QString contentType, QByteArray body, std::shared_ptr<std::atomic<bool>> abandoned)
{
    // Only the URL, raw headers and transfer timeout are copied from the authorised request, so
    // the worker needs nothing from AuthSession.
    const AuthedRequest authed = s->buildAuthedRequest(path, QStringLiteral("POST"), contentType);
    MeetingChunkPoster::Request request;
    request.url = authed.request.url();
    for (const QByteArray &name : authed.request.rawHeaderList())
        request.headers.append({ name, authed.request.rawHeader(name) });
    request.body = std::move(body);
    request.idleTimeoutMs = authed.request.transferTimeout();
    // The lambda holds its own share of the abandoned flag, so the worker can still read it after
    // the client is gone.
    auto job = WorkerCall::start(QThreadPool::globalInstance(),
        [request = std::move(request), abandoned] { return MeetingChunkPoster::post(request, *abandoned); });
    MeetingChunkPoster::Reply reply = WorkerCall::take(co_await job);
    co_return ChunkReply { reply.status, std::move(reply.body) };
}

} // namespace

// Each optional field goes through MeetingJson::put under its wire name. When called from
// initiate, timezone has already been filled in.
QJsonObject MeetingUploadClient::InitiateBody::toJson() const
{
    QJsonObject o;
    MeetingJson::put(o, QStringLiteral("language"), language);
    MeetingJson::put(o, QStringLiteral("appName"), appName);
    MeetingJson::put(o, QStringLiteral("expectedDurationSec"), expectedDurationSec);
    MeetingJson::put(o, QStringLiteral("source"), source);
    MeetingJson::put(o, QStringLiteral("timezone"), timezone);
    MeetingJson::put(o, QStringLiteral("noteDate"), noteDate);
    MeetingJson::put(o, QStringLiteral("profileId"), profileId);
    return o;
}

MeetingUploadClient::InitiateResponse MeetingUploadClient::InitiateResponse::fromJson(const QJsonObject &o)
{
    InitiateResponse r;
    // Only meetingId is strict: a missing or unsafe id throws DecodingError.
    r.meetingId = BackendJson::requireString(o, QStringLiteral("meetingId"));
    if (!MeetingId::isValid(r.meetingId))
        throw DecodingError(QStringLiteral("meetingId is not one safe path segment: ") + r.meetingId.left(200));
    try {
        // A malformed maxChunkSize or status is logged and dropped, so the opened meeting is still
        // returned. Both reads share one try, so a bad maxChunkSize also leaves status unread.
        r.maxChunkSize = MeetingJson::optionalInt(o, QStringLiteral("maxChunkSize"));
        r.status = BackendJson::optionalString(o, QStringLiteral("status"));
    } catch (const DecodingError &e) {
        qInfo().noquote() << QStringLiteral("[Talvona] initiate reply: ") + e.description;
    }
    return r;
}

QJsonObject MeetingUploadClient::FinalizeBody::toJson() const
{
    // The three counts are always sent; channelLayout goes through MeetingJson::put.
    QJsonObject o { { QStringLiteral("totalChunks"), totalChunks }, { QStringLiteral("durationSec"), durationSec },
        { QStringLiteral("fileSize"), fileSize } };
    MeetingJson::put(o, QStringLiteral("channelLayout"), channelLayout);
    return o;
}

MeetingUploadClient::FinalizeResponse MeetingUploadClient::FinalizeResponse::fromJson(const QJsonObject &o)
{
    FinalizeResponse r;
    // Runs one reader and, on DecodingError, logs the error and returns an empty value of the
    // reader's type. Each field therefore fails on its own: a bad date still leaves meetingId and
    // status set.
    const auto lenient = [](auto read) {
        try {
            return read();
        } catch (const DecodingError &e) {
            qInfo().noquote() << QStringLiteral("[Talvona] finalize reply: ") + e.description;
            return decltype(read()) {};
        }
    };
    r.meetingId = lenient([&] { return BackendJson::optionalString(o, QStringLiteral("meetingId")); });
    r.status = lenient([&] { return BackendJson::optionalString(o, QStringLiteral("status")); });
    r.estimatedReadyAt
        = lenient([&] { return BackendJson::decodeOptionalDate(o, QStringLiteral("estimatedReadyAt")); });
    return r;
}

MeetingUploadClient::ResummarizeResponse MeetingUploadClient::ResummarizeResponse::fromJson(const QJsonObject &o)
{
    // Unlike initiate and finalize, a decoding failure here is not caught and reaches the caller.
    ResummarizeResponse r;
    r.title = BackendJson::optionalString(o, QStringLiteral("title"));
    r.summary = MeetingJson::optionalValue<MeetingSummary>(o, QStringLiteral("summary"));
    r.verboseText = BackendJson::optionalString(o, QStringLiteral("verboseText"));
    return r;
}

MeetingUploadClient::ChunkOk MeetingUploadClient::ChunkOk::fromJson(const QJsonObject &o)
{
    ChunkOk r;
    // Both fields are required; postChunkOnce compares them with what it sent.
    r.received = BackendJson::requireBool(o, QStringLiteral("received"));
    r.chunkIndex = BackendJson::requireInt(o, QStringLiteral("chunkIndex"));
    return r;
}

MeetingUploadClient::MeetingUploadClient(AuthSession *session)
    : m_session(session)
{
}

void MeetingUploadClient::ensureAlive(const std::weak_ptr<bool> &alive)
{
    // The weak pointer expires with the client's Liveness token. In postChunkWithRetry, the
    // ensureAlive call after a failed attempt throws at once, so a dead client ends the retries
    // instead of waiting.
    if (alive.expired())
        throw TransportError(QNetworkReply::OperationCanceledError, QStringLiteral("The upload was closed"));
}

AuthSession &MeetingUploadClient::session()
{
    // Falls back to AuthSession::shared() on the first call that needs a session and keeps that
    // pointer.
    if (!m_session)
        m_session = &AuthSession::shared();
    return *m_session;
}

QCoro::Task<MeetingUploadClient::InitiateResponse> MeetingUploadClient::initiate(InitiateBody body)
{
    // The system time zone always replaces whatever the caller put in timezone.
    body.timezone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    const QByteArray bytes = encode(body.toJson());
    co_return co_await session().authedRequest<InitiateResponse>(
        QStringLiteral("/v1/meeting/initiate"), QStringLiteral("POST"), bytes, kJson);
}

QCoro::Task<void> MeetingUploadClient::reprocess(QString meetingId)
{
    const QString path = meetingPath(meetingId, "/reprocess");
    // The reply's content is not read; only a failure reaches the caller.
    co_await session().rawAuthedRequest(path, QStringLiteral("POST"));
}

QCoro::Task<MeetingUploadClient::ResummarizeResponse> MeetingUploadClient::resummarize(
    QString meetingId, MeetingTranscript transcript)
{
    const QString path = meetingPath(meetingId, "/resummarize");
    const QByteArray bytes = encode(QJsonObject { { QStringLiteral("transcript"), transcript.toJson() } });
    co_return co_await session().authedRequest<ResummarizeResponse>(path, QStringLiteral("POST"), bytes, kJson);
}

QCoro::Task<MeetingUploadClient::UploadResult> MeetingUploadClient::upload(Upload up)
{
    // The finalize path is built before any file work, so an unsafe id fails before the file is
    // read or any chunk is sent.
    const QString finalizePath = meetingPath(up.meetingId, "/finalize");
    Q_ASSERT(up.chunkSize > 0);

    // A weak copy of the liveness token, checked after the awaits of the loop below.
    const std::weak_ptr<bool> alive = m_alive.token;
    QThreadPool *pool = QThreadPool::globalInstance();
    const QString filePath = up.filePath;
    auto factsJob = WorkerCall::start(pool, [filePath] { return readFacts(filePath); });
    const FileFacts facts = WorkerCall::take(co_await factsJob);
    ensureAlive(alive);
    // Ceiling division. A 26214400-byte file with 10485760-byte chunks gives (26214400 + 10485759)
    // / 10485760 = 3 chunks. A 0-byte file gives 0 and fails as emptyFile.
    const qint64 totalChunks = (facts.size + up.chunkSize - 1) / up.chunkSize;
    if (totalChunks == 0)
        throw MeetingUploadError(MeetingUploadError::emptyFile, QStringLiteral("Файл пуст"));

    UploadResult result;
    // Chunks the server already holds start the result set and are skipped below without being
    // read.
    result.uploaded = up.alreadyUploaded;
    for (int i = 0; i < int(totalChunks); ++i) {
        if (up.alreadyUploaded.contains(i))
            continue;
        const qint64 offset = qint64(i) * up.chunkSize;
        // Only the last chunk can be shorter. In the example above, chunk 2 starts at 20971520 and
        // holds 26214400 - 20971520 = 5242880 bytes.
        const qint64 length = std::min(facts.size - offset, up.chunkSize);
        auto readJob = WorkerCall::start(
            pool, [filePath, offset, length, i] { return readChunkBody(filePath, offset, length, i); });
        ChunkBody chunk = WorkerCall::take(co_await readJob);
        ensureAlive(alive);
        auto posting = postChunkWithRetry(up.meetingId, i, std::move(chunk));
        co_await posting;
        ensureAlive(alive);
        // A chunk is recorded and reported only after postChunkWithRetry returns, which requires
        // the server to have confirmed this index.
        result.uploaded.insert(i);
        if (up.onChunkAccepted)
            up.onChunkAccepted(i);
        if (up.onProgress)
            up.onProgress(i + 1, int(totalChunks));
    }

    // Finalize carries the full chunk count and the size read at the start, including chunks sent
    // in earlier runs.
    const FinalizeBody body { totalChunks, up.durationSec, facts.size, up.channelLayout };
    const QByteArray bytes = encode(body.toJson());
    result.finalize
        = co_await session().authedRequest<FinalizeResponse>(finalizePath, QStringLiteral("POST"), bytes, kJson);
    co_return result;
}

QCoro::Task<void> MeetingUploadClient::postChunkWithRetry(QString meetingId, int index, ChunkBody first)
{
    // Gives up at once on a 4xx that isClientError marks final and on an unsafe id. Every other
    // failure, including chunkNotReceived, decoding and transport errors, is retried up to five
    // attempts in all.
    constexpr int kAttempts = 5;
    const std::weak_ptr<bool> alive = m_alive.token;
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        // Every attempt has a boundary of its own; the first one's body was
        // built off this thread.
        QByteArray boundary = first.boundary;
        // Attempt 1 reuses the body built on the worker thread.
        QByteArray body = first.body;
        if (attempt > 1) {
            boundary = MeetingChunkBody::newBoundary();
            // Later attempts cut the chunk bytes back out of the first body at [offset, offset +
            // length) and wrap them with a fresh boundary.
            body = MeetingChunkBody::build(boundary, index, first.body.mid(first.offset, first.length));
        }
        try {
            auto once = postChunkOnce(meetingId, index, boundary, body);
            co_await once;
            co_return;
        } catch (const BackendError &e) {
            if (isClientError(e.status))
                throw;
            failure = std::current_exception();
        } catch (const MeetingUploadError &e) {
            if (e.code == MeetingUploadError::unsafeMeetingId)
                throw;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked before waiting, so a destroyed client ends the loop instead of sleeping and
        // sending again.
        ensureAlive(alive);
        // After the fifth failure, that attempt's exception reaches the caller unchanged.
        if (attempt == kAttempts)
            std::rethrow_exception(failure);
        // Waits base, 2·base, 4·base and 8·base after attempts 1 to 4. With the default 1000 ms
        // that is 1, 2, 4 and 8 seconds, 15 s in all.
        co_await QCoro::sleepFor(m_retryBase * (1 << (attempt - 1)));
        ensureAlive(alive);
    }
}

QCoro::Task<void> MeetingUploadClient::postChunkOnce(QString meetingId, int index, QByteArray boundary, QByteArray body)
{
    const QString path = meetingPath(meetingId, "/chunk");
    const QString contentType = MeetingChunkBody::contentType(boundary);
    AuthSession &s = session();

    // sendChunk takes the body by value, so `body` is still whole for the resend after a 401.
    auto first = sendChunk(&s, path, contentType, body, m_alive.abandoned);
    ChunkReply reply = co_await first;
    // A 401 leads to exactly one token rotation and one resend. A failed rotation is reported as
    // session_expired with status 401, which isClientError makes final.
    if (reply.status == 401) {
        bool rotated = true;
        try {
            co_await s.rotateAccessTokenPublic();
        } catch (...) {
            rotated = false;
        }
        if (!rotated)
            throw BackendError(401, QStringLiteral("session_expired"), QStringLiteral("Сессия истекла"));
        auto second = sendChunk(&s, path, contentType, body, m_alive.abandoned);
        reply = co_await second;
    }

    // Any non-2xx status becomes a BackendError. The server's code and message are used when the
    // body parses as a JSON object carrying them; otherwise the error reads http_error and "HTTP
    // <status>".
    if (reply.status < 200 || reply.status > 299) {
        QString code = QStringLiteral("http_error");
        QString message = QStringLiteral("HTTP ") + QString::number(reply.status);
        try {
            const QJsonObject o = BackendJson::parseObject(reply.body);
            const auto c = BackendJson::optionalString(o, QStringLiteral("code"));
            const auto m = BackendJson::optionalString(o, QStringLiteral("message"));
            code = c.value_or(code);
            message = m.value_or(message);
        } catch (const DecodingError &) {
        }
        throw BackendError(reply.status, code, message);
    }
    // A 2xx body that does not decode as ChunkOk throws here, and postChunkWithRetry retries it
    // like other failures that are not final.
    const ChunkOk ok = ChunkOk::fromJson(BackendJson::parseObject(reply.body));
    if (!ok.received || ok.chunkIndex != index) {
        // The server says it does not hold this chunk: finalizing now would
        // close an incomplete recording.
        throw MeetingUploadError(
            MeetingUploadError::chunkNotReceived, QStringLiteral("Сервер не подтвердил часть записи %1").arg(index));
    }
}

bool isTerminalUploadError(const BackendError &error)
{
    // invalid_state and too_many_in_flight are never terminal, whatever their status. Otherwise
    // isClientError decides, so 400 is terminal while 408, 429 and 5xx are not.
    if (error.code == QLatin1String("invalid_state") || error.code == QLatin1String("too_many_in_flight"))
        return false;
    return isClientError(error.status);
}

bool isTerminalUploadError(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the stored exception's type is examined; any type other than
        // BackendError counts as not terminal.
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        return isTerminalUploadError(e);
    } catch (...) {
    }
    return false;
}
