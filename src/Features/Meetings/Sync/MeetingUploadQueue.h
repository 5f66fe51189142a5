#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"
#include "Features/Meetings/Sync/MeetingUploadClient.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class MeetingStore;

// Uploads recordings that could not go up when they were made: made offline
// under a local id ("local-…", serverInitiated false), or whose upload failed
// for a passing reason. The queue's state lives in the records themselves
// (uploadState, uploadPendingSince, uploadedChunks, serverInitiated), so it
// survives a restart; only the ids being worked on now are kept in memory.
//
// A pass waits for the store's start-up scan, then takes, newest first and
// one at a time, every record that is "pending" or left "uploading" by a quit
// or crash. For each it opens the meeting on the backend when that never
// happened (and moves the record and its audio to the server's id), uploads
// the chunks the server does not hold yet (each confirmed chunk is written to
// the record at once, so an interrupted upload resumes), finalizes and hands
// the meeting to status polling. A record is never worked on by two passes at
// once, so nothing is opened twice on the server for one recording.
//
// Passes start at launch, when the network returns (NetworkMonitor::restored),
// on request, and after enqueuePending / enqueueReupload; never while offline.
// Interface thread only.
class MeetingUploadQueue : public QObject
{
    Q_OBJECT

public:
    // Why a drain is asked for; it does not change what a drain does.
    enum class DrainReason { launch, networkRestored, manual };
    Q_ENUM(DrainReason)

    static MeetingUploadQueue &shared();

    MeetingUploadQueue(
        MeetingStore &store, MeetingUploadClient client = MeetingUploadClient(), QObject *parent = nullptr);

    // Starts a pass when the network counts as online; otherwise does nothing.
    // Returns at once.
    void drain(DrainReason reason);
    // Marks the record pending (keeping the first uploadPendingSince) and
    // drains when online.
    QCoro::Task<void> enqueuePending(QString meetingId);
    // Queues a complete new upload of the meeting's audio (the store's file
    // of that id) and drains when online.
    QCoro::Task<void> enqueueReupload(QString meetingId);

    // The destination profile sent when a meeting is opened; none by default.
    void setProfileIdProvider(std::function<std::optional<QString>()> provider);
    // Called with the server id of each meeting uploaded, to start its status
    // polling; the uploaded() signal tells the same.
    void setStartPolling(std::function<void(const QString &)> startPolling);

    MeetingUploadClient &client() { return m_client; }

    // Every drain() call so far, and how many of them started a pass.
    int drainRequests() const { return m_requests; }
    int drainsStarted() const { return m_started; }
    DrainReason lastReason() const { return m_lastReason; }
    bool isBusy() const { return !m_inFlight.isEmpty() || m_passesRunning > 0; }

Q_SIGNALS:
    void uploaded(const QString &serverId);
    void passFinished();

private:
    QCoro::Task<void> runPass();
    QCoro::Task<void> process(MeetingRecord record);
    QCoro::Task<QString> ensureServerInitiated(MeetingRecord record);
    QCoro::Task<void> migrateLocalId(QString from, QString to);
    QCoro::Task<void> applyFailure(QString meetingId, std::exception_ptr error);
    // The backend already holds the whole recording (a finalize whose reply
    // was lost): its status is past UPLOADING.
    QCoro::Task<bool> serverHasRecording(QString meetingId);
    // A store change whose failure only leaves the record as it was.
    QCoro::Task<void> updateQuietly(QString meetingId, std::function<void(MeetingRecord &)> change);

    MeetingStore &m_store;
    MeetingUploadClient m_client;
    std::function<std::optional<QString>()> m_profileId;
    std::function<void(const QString &)> m_startPolling;
    QSet<QString> m_inFlight;
    int m_passesRunning = 0;

    int m_requests = 0;
    int m_started = 0;
    DrainReason m_lastReason = DrainReason::manual;
};
