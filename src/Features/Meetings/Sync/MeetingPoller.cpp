/*
 * Polls a meeting's status through a coroutine that start() launches with a shared Loop. The
 * poller and the coroutine each hold a reference to that Loop. cancel() or the destructor clears
 * `alive`, and the coroutine checks it after every await and every callback, so it ends without
 * calling back. Paths are built only from validated ids, and kindOf sorts failures into ones that
 * end the loop and ones to retry. The static one-shot calls use the same path helper and swallow
 * their errors, except fetchStatus.
 */
#include "Features/Meetings/Sync/MeetingPoller.h"

#include "Core/Net/BackendError.h"
#include "Core/Session/AuthSession.h"
#include "Features/Meetings/Model/MeetingId.h"
#include "Features/Meetings/Sync/MeetingUploadError.h"

#include <QCoroTimer>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

// A null session means the shared one.
AuthSession &sessionOf(AuthSession *session) { return session ? *session : AuthSession::shared(); }

QString meetingPath(const QString &id, const char *suffix)
{
    // An invalid id throws MeetingUploadError, which kindOf treats as a stop. The loop's first
    // request therefore ends it and calls onFailure.
    if (!MeetingId::isValid(id)) {
        qWarning().noquote()
            << QStringLiteral("[Talvona] meetings: refused unsafe meeting id \"%1\"").arg(id.left(200));
        throw MeetingUploadError(
            MeetingUploadError::unsafeMeetingId, QStringLiteral("Некорректный идентификатор встречи"));
    }
    return QStringLiteral("/v1/meeting/") + id + QLatin1String(suffix);
}

enum class FailureKind { retry, stop };

// Rethrows to inspect the type. Signed-out codes, 404, 410 and MeetingUploadError stop the loop;
// any other error, including other BackendError statuses, is retried.
FailureKind kindOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        if (e.code == QLatin1String("session_expired") || e.code == QLatin1String("not_logged_in"))
            return FailureKind::stop;
        // The backend has no such meeting: asking again forever helps nobody.
        if (e.status == 404 || e.status == 410)
            return FailureKind::stop;
    } catch (const MeetingUploadError &) {
        return FailureKind::stop;
    } catch (...) {
    }
    return FailureKind::retry;
}

} // namespace

// The state one running loop shares with its poller; `alive` drops when the
// poller cancels or goes away, and the loop then ends at its next step.
struct MeetingPoller::Loop
{
    QString meetingId;
    std::chrono::milliseconds interval;
    AuthSession *session = nullptr;
    OnStatus onStatus;
    OnDone onDone;
    OnFailure onFailure;
    bool alive = true;
    QPointer<MeetingPoller> owner;

    // Clears the owner's flag only while this loop is still alive. A loop that start() replaced
    // has already been marked dead, so it cannot clear the new loop's m_active.
    void finish()
    {
        if (alive && owner)
            owner->m_active = false;
        alive = false;
    }
};

MeetingPoller::MeetingPoller(
    QString meetingId, std::chrono::milliseconds pollInterval, AuthSession *session, QObject *parent)
    : QObject(parent)
    , m_meetingId(std::move(meetingId))
    , m_interval(pollInterval)
    , m_session(session)
{
}

MeetingPoller::~MeetingPoller() { cancel(); }

void MeetingPoller::start(OnStatus onStatus, OnDone onDone, OnFailure onFailure)
{
    cancel();
    // Set before run(), which may finish and call finish() before start() returns, for example
    // with an invalid id.
    m_active = true;
    auto loop = std::make_shared<Loop>();
    loop->meetingId = m_meetingId;
    loop->interval = m_interval;
    loop->session = m_session;
    loop->onStatus = std::move(onStatus);
    loop->onDone = std::move(onDone);
    loop->onFailure = std::move(onFailure);
    loop->owner = this;
    // The coroutine keeps its own reference, so the Loop outlives a deleted poller while the
    // coroutine is suspended.
    m_loop = loop;
    run(loop);
}

void MeetingPoller::cancel()
{
    if (m_loop)
        m_loop->alive = false;
    m_loop.reset();
    m_active = false;
}

QCoro::Task<void> MeetingPoller::run(std::shared_ptr<Loop> loop)
{
    int failuresInRow = 0;
    while (loop->alive) {
        std::exception_ptr failure;
        std::optional<MeetingStatusResponse> status;
        try {
            auto request = fetchStatus(loop->meetingId, loop->session);
            status = co_await request;
        } catch (...) {
            failure = std::current_exception();
        }
        // The poller may have been cancelled or deleted while this request was pending.
        if (!loop->alive)
            co_return;

        if (status) {
            failuresInRow = 0;
            if (loop->onStatus)
                loop->onStatus(*status);
            // onStatus itself may cancel or delete the poller.
            if (!loop->alive)
                co_return;
            if (status->status == MeetingStatus::DONE) {
                std::optional<MeetingFullResponse> full;
                std::exception_ptr fullFailure;
                try {
                    auto request
                        = sessionOf(loop->session).authedRequest<MeetingFullResponse>(meetingPath(loop->meetingId, ""));
                    full = co_await request;
                } catch (...) {
                    fullFailure = std::current_exception();
                }
                if (!loop->alive)
                    co_return;
                // Finished before the callbacks run, so isActive() is already false inside them.
                // If the full fetch failed, onFailure gets that error instead of onDone.
                loop->finish();
                if (full && loop->onDone)
                    loop->onDone(*full);
                else if (fullFailure && loop->onFailure)
                    loop->onFailure(fullFailure);
                co_return;
            }
            // These end the loop with no further callback; the owner has already seen the status
            // through onStatus.
            if (status->status == MeetingStatus::FAILED || status->status == MeetingStatus::EXPIRED) {
                loop->finish();
                co_return;
            }
        } else if (kindOf(failure) == FailureKind::stop) {
            loop->finish();
            if (loop->onFailure)
                loop->onFailure(failure);
            co_return;
        } else {
            ++failuresInRow;
        }

        // The wait multiplier is 1 for zero or one failure in a row, 2 for two, 4 for three, and 8
        // from four on. With the default 8000 ms that gives 8, 16, 32 and 64 seconds.
        const int factor = failuresInRow <= 1 ? 1 : std::min(8, 1 << (failuresInRow - 1));
        co_await QCoro::sleepFor(loop->interval * factor);
    }
}

QCoro::Task<MeetingStatusResponse> MeetingPoller::fetchStatus(QString meetingId, AuthSession *session)
{
    const QString path = meetingPath(meetingId, "/status");
    co_return co_await sessionOf(session).authedRequest<MeetingStatusResponse>(path);
}

QCoro::Task<void> MeetingPoller::ack(QString meetingId, AuthSession *session)
{
    // Any failure, including an invalid id, is dropped.
    try {
        const QString path = meetingPath(meetingId, "/ack");
        co_await sessionOf(session).authedRequest<EmptyResponse>(path, QStringLiteral("POST"));
    } catch (...) {
    }
}

QCoro::Task<void> MeetingPoller::deleteServerSide(QString meetingId, AuthSession *session)
{
    try {
        const QString path = meetingPath(meetingId, "");
        co_await sessionOf(session).authedRequest<EmptyResponse>(path, QStringLiteral("DELETE"));
    } catch (...) {
    }
}

QCoro::Task<bool> MeetingPoller::patchNoteDate(QString meetingId, QString noteDate, AuthSession *session)
{
    try {
        const QString path = meetingPath(meetingId, "");
        const QByteArray body
            = QJsonDocument(QJsonObject { { QStringLiteral("noteDate"), noteDate } }).toJson(QJsonDocument::Compact);
        co_await sessionOf(session).authedRequest<EmptyResponse>(
            path, QStringLiteral("PATCH"), body, QStringLiteral("application/json"));
        // True only when the request finished without throwing.
        co_return true;
    } catch (...) {
    }
    co_return false;
}
