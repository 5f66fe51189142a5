#pragma once

#include "Core/Net/BackendError.h"
#include "Features/Meetings/Model/MeetingSummary.h"
#include "Features/Meetings/Model/MeetingTranscript.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AuthSession;

// The backend calls that carry a recording to the server: initiate, the
// chunked upload with its finalize, reprocess and resummarize. Every call goes
// through AuthSession (base URL, bearer token, device hash, one token rotation
// on 401) and throws what it throws: BackendError, TransportError,
// DecodingError; file trouble and refused ids throw MeetingUploadError.
//
// A meeting id, given by a caller or returned by initiate, goes into a URL
// only when it is one safe path segment (MeetingId::isValid). Interface
// thread only; the recording is read chunk by chunk on a worker thread.
class MeetingUploadClient
{
public:
    static constexpr qint64 chunkSize = 10485760; // 10 MiB, every caller's chunk size

    // What initiate sends; the time zone is added by initiate itself.
    struct InitiateBody
    {
        std::optional<QString> language;
        std::optional<QString> appName;
        std::optional<qint64> expectedDurationSec;
        std::optional<QString> source; // "CALL", "VOICE_NOTE", "IN_PERSON"
        std::optional<QString> timezone;
        std::optional<QString> noteDate;
        std::optional<QString> profileId;
        QJsonObject toJson() const;
    };

    // Only the meeting id is needed; the other fields are read when present,
    // so that a reply without them does not orphan a meeting the server opened.
    struct InitiateResponse
    {
        QString meetingId;
        std::optional<qint64> maxChunkSize;
        std::optional<QString> status;
        static InitiateResponse fromJson(const QJsonObject &o);
    };

    struct FinalizeBody
    {
        qint64 totalChunks = 0;
        qint64 durationSec = 0;
        qint64 fileSize = 0;
        std::optional<QString> channelLayout;
        QJsonObject toJson() const;
    };

    // Nothing of the reply is needed once the status is 2xx; a finalize the
    // server took is never reported as failed for a missing or odd field.
    struct FinalizeResponse
    {
        std::optional<QString> meetingId;
        std::optional<QString> status;
        std::optional<QDateTime> estimatedReadyAt;
        static FinalizeResponse fromJson(const QJsonObject &o);
    };

    struct ResummarizeResponse
    {
        std::optional<QString> title;
        std::optional<MeetingSummary> summary;
        std::optional<QString> verboseText;
        static ResummarizeResponse fromJson(const QJsonObject &o);
    };

    struct ChunkOk
    {
        bool received = false;
        qint64 chunkIndex = 0;
        static ChunkOk fromJson(const QJsonObject &o);
    };

    struct Upload
    {
        QString meetingId;
        QString filePath;
        qint64 chunkSize = MeetingUploadClient::chunkSize;
        qint64 durationSec = 0;
        std::optional<QString> channelLayout;
        QSet<int> alreadyUploaded; // chunks the server holds: not read, not sent
        std::function<void(int done, int total)> onProgress;
        // Called with each chunk index the server confirmed, so the caller can
        // keep it and resume after a failure.
        std::function<void(int index)> onChunkAccepted;
    };

    // A chunk's request body and the boundary it was built with; the bytes
    // of the chunk sit at [offset, offset + length).
    struct ChunkBody
    {
        QByteArray boundary;
        QByteArray body;
        qsizetype offset = 0;
        qsizetype length = 0;
    };

    struct UploadResult
    {
        QSet<int> uploaded;
        FinalizeResponse finalize;
    };

    // nullptr: AuthSession::shared(), taken at the first call.
    explicit MeetingUploadClient(AuthSession *session = nullptr);

    QCoro::Task<InitiateResponse> initiate(InitiateBody body);
    // Sends the chunks the server does not hold, each with up to five
    // attempts, then finalize. A chunk the server answers with "received":
    // false or another index counts as a failed attempt.
    QCoro::Task<UploadResult> upload(Upload upload);
    QCoro::Task<void> reprocess(QString meetingId);
    QCoro::Task<ResummarizeResponse> resummarize(QString meetingId, MeetingTranscript transcript);

    // The wait before attempt n + 1 of a chunk is base * 2^(n - 1): 1, 2, 4, 8 s.
    void setRetryBaseDelay(std::chrono::milliseconds base) { m_retryBase = base; }

private:
    AuthSession &session();
    QCoro::Task<void> postChunkWithRetry(QString meetingId, int index, ChunkBody first);
    QCoro::Task<void> postChunkOnce(QString meetingId, int index, QByteArray boundary, QByteArray body);

    // Expires with this client (a copy gets its own): an upload that resumes
    // after its owner went stops instead of touching the freed client.
    // A chunk being sent on a worker thread sees `abandoned` and stops.
    struct Liveness
    {
        std::shared_ptr<bool> token = std::make_shared<bool>(true);
        std::shared_ptr<std::atomic<bool>> abandoned = std::make_shared<std::atomic<bool>>(false);
        Liveness() = default;
        Liveness(const Liveness &) { }
        Liveness &operator=(const Liveness &) { return *this; }
        ~Liveness() { abandoned->store(true); }
    };
    // Throws a transport error (retryable) when the client is gone.
    static void ensureAlive(const std::weak_ptr<bool> &alive);

    AuthSession *m_session = nullptr;
    std::chrono::milliseconds m_retryBase { 1000 };
    Liveness m_alive;
};

// Whether a failed initiate or upload would fail the same way again: 4xx but
// 408 and 429, except the codes "invalid_state" and "too_many_in_flight".
bool isTerminalUploadError(const BackendError &error);
// The same for any failure: only a BackendError can be terminal.
bool isTerminalUploadError(const std::exception_ptr &error);
