#pragma once

#include <QObject>

// The queue of meeting uploads that wait for the network. For now it only
// decides whether a drain starts and keeps count of what it was asked.
// Main thread only.
class MeetingUploadQueue : public QObject
{
    Q_OBJECT

public:
    // Why a drain is asked for; it does not change what a drain does.
    enum class DrainReason { launch, networkRestored, manual };
    Q_ENUM(DrainReason)

    static MeetingUploadQueue &shared();

    // Starts uploading what waits when the network counts as online; otherwise
    // does nothing. Returns at once.
    void drain(DrainReason reason);

    // Every drain() call so far, and how many of them started uploading.
    int drainRequests() const { return m_requests; }
    int drainsStarted() const { return m_started; }
    DrainReason lastReason() const { return m_lastReason; }

private:
    MeetingUploadQueue();
    void uploadPending();

    int m_requests = 0;
    int m_started = 0;
    DrainReason m_lastReason = DrainReason::manual;
};
