#include "Features/Meetings/Sync/MeetingUploadQueue.h"

#include "Core/Net/NetworkMonitor.h"

MeetingUploadQueue &MeetingUploadQueue::shared()
{
    static MeetingUploadQueue queue;
    return queue;
}

MeetingUploadQueue::MeetingUploadQueue()
{
    connect(
        &NetworkMonitor::shared(), &NetworkMonitor::restored, this, [this] { drain(DrainReason::networkRestored); });
}

void MeetingUploadQueue::drain(DrainReason reason)
{
    ++m_requests;
    m_lastReason = reason;
    if (!NetworkMonitor::shared().isOnline())
        return;
    ++m_started;
    QMetaObject::invokeMethod(this, &MeetingUploadQueue::uploadPending, Qt::QueuedConnection);
}

void MeetingUploadQueue::uploadPending()
{
    // No meeting records exist yet, so nothing waits to be uploaded.
}
