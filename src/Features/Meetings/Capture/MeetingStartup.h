#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class MeetingStore;
class MeetingUploadQueue;

// What the meetings need once the program has started, in this order:
// 1. the store's start-up scan has finished;
// 2. recordings that a crash, a kill or a power loss interrupted (their file
//    in the meetings folder is still fragmented) are turned into standard
//    .m4a files and kept as stored meetings waiting for upload: a record is
//    made for a file that has none, an existing record is marked pending;
// 3. the upload queue's launch pass takes them and every other pending
//    upload (after the repair, so that no cut-off file goes up).
// A file written to since this object was made belongs to a recording of
// this run and is left alone. Nothing a recovery cannot read is deleted.
// Interface thread only; the file work runs on worker threads.
class MeetingStartup : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The destination profile a meeting is opened with on the backend;
        // nothing until destination profiles exist.
        std::function<std::optional<QString>()> destinationProfileId;
        // Starts status polling of a meeting the queue has uploaded.
        std::function<void(const QString &meetingId)> startStatusPolling;
    };

    MeetingStartup(MeetingStore &store, MeetingUploadQueue &queue, QObject *parent = nullptr);

    // Hands the hooks to the queue. Call before start().
    void setHooks(Hooks hooks);
    // Runs the steps above; returns at once. finished() follows.
    void start();

    // Ids of the meetings recovered by the last start().
    QStringList recovered() const { return m_recovered; }
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void finished();

private:
    QCoro::Task<void> run();
    QCoro::Task<void> offerRecovered(QString id, double durationSec, int channels, QDateTime writtenAt);

    MeetingStore &m_store;
    MeetingUploadQueue &m_queue;
    QDateTime m_startedAt;
    QStringList m_recovered;
    bool m_started = false;
    bool m_finished = false;
};
