#pragma once

#include "Features/Meetings/Model/MeetingFullResponse.h"
#include "Features/Meetings/Model/MeetingStatusResponse.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class AuthSession;

// Follows one meeting through the backend's processing: asks its status at
// once and then one interval after each reply, hands each status to its
// owner, fetches the full meeting once the status is DONE, and stops by
// itself at DONE, FAILED, EXPIRED, when nobody is signed in, or when the
// backend says the meeting does not exist (404, 410). Other failures are
// retried silently, with the wait doubling after repeated failures up to
// eight intervals. Deleting the poller cancels it.
//
// Also the one-shot calls on a meeting: ack, deleteServerSide, patchNoteDate.
// Interface thread only.
class MeetingPoller : public QObject
{
    Q_OBJECT

public:
    using OnStatus = std::function<void(const MeetingStatusResponse &)>;
    using OnDone = std::function<void(const MeetingFullResponse &)>;
    using OnFailure = std::function<void(std::exception_ptr)>;

    static constexpr std::chrono::milliseconds defaultInterval { 8000 };

    explicit MeetingPoller(QString meetingId, std::chrono::milliseconds pollInterval = defaultInterval,
        AuthSession *session = nullptr, QObject *parent = nullptr);
    ~MeetingPoller() override;

    const QString &meetingId() const { return m_meetingId; }
    bool isActive() const { return m_active; }

    // Replaces a running loop. A meeting id that is not one safe path segment
    // reports a MeetingUploadError to onFailure and polls nothing.
    void start(OnStatus onStatus, OnDone onDone, OnFailure onFailure);
    // Ends the loop without any further callback. Safe at any time.
    void cancel();

    // POST /v1/meeting/<id>/ack; the outcome is not reported.
    static QCoro::Task<void> ack(QString meetingId, AuthSession *session = nullptr);
    // DELETE /v1/meeting/<id>; the outcome is not reported.
    static QCoro::Task<void> deleteServerSide(QString meetingId, AuthSession *session = nullptr);
    // PATCH /v1/meeting/<id> {"noteDate"}; true when the backend took it.
    static QCoro::Task<bool> patchNoteDate(QString meetingId, QString noteDate, AuthSession *session = nullptr);
    // One status request, outside any loop; throws what the request threw.
    static QCoro::Task<MeetingStatusResponse> fetchStatus(QString meetingId, AuthSession *session = nullptr);

private:
    struct Loop;
    static QCoro::Task<void> run(std::shared_ptr<Loop> loop);

    QString m_meetingId;
    std::chrono::milliseconds m_interval;
    AuthSession *m_session = nullptr;
    bool m_active = false;
    std::shared_ptr<Loop> m_loop;
};
