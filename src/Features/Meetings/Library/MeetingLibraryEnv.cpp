#include "Features/Meetings/Library/MeetingLibraryEnv.h"

#include "Features/Meetings/Capture/MeetingCoordinator.h"
#include "Features/Meetings/Library/FoldersStore.h"
#include "Features/Meetings/Sync/MeetingPoller.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "Features/Meetings/Sync/MeetingUploadQueue.h"

#include <QSet>
#include <QtDebug>

namespace {

MeetingLibraryEnv::DetailFactory &detailFactorySlot()
{
    static MeetingLibraryEnv::DetailFactory factory;
    return factory;
}

// Meetings whose resubmit is running: a second click while one runs would ask
// the backend twice and start a second follow-up of the same meeting.
QSet<QString> &resubmitsRunning()
{
    static QSet<QString> running;
    return running;
}

QCoro::Task<void> resubmitOnce(QString meetingId)
{
    if (resubmitsRunning().contains(meetingId))
        co_return;
    resubmitsRunning().insert(meetingId);
    try {
        auto task = MeetingCoordinator::shared().resubmit(meetingId);
        co_await task;
    } catch (...) {
        // The coordinator writes its outcome into the record; nothing is left to say here.
        qWarning() << "[Talvona] resubmit of" << meetingId << "ended with an error";
    }
    resubmitsRunning().remove(meetingId);
}

} // namespace

MeetingLibraryEnv MeetingLibraryEnv::fromShared()
{
    MeetingLibraryEnv env;
    env.store = &MeetingStore::shared();
    env.folders = &FoldersStore::shared();
    env.startRecording = [] { MeetingCoordinator::shared().begin(); };
    env.resubmit = [](const QString &meetingId) { resubmitOnce(meetingId); };
    env.retryUpload = [] { MeetingUploadQueue::shared().drain(MeetingUploadQueue::DrainReason::manual); };
    env.deleteServerSide = [](QString meetingId) { return MeetingPoller::deleteServerSide(std::move(meetingId)); };
    env.detailFactory = detailFactorySlot();
    return env;
}

void MeetingLibraryEnv::setDetailFactory(DetailFactory factory) { detailFactorySlot() = std::move(factory); }

const MeetingLibraryEnv::DetailFactory &MeetingLibraryEnv::sharedDetailFactory() { return detailFactorySlot(); }
