#pragma once

#include "FakeBackend.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// The meeting endpoints of the stand-in backend, with state: meetings opened
// by initiate, the chunks each one holds, finalize (which checks that every
// chunk is there), status polling that walks a script of statuses, the full
// view, and the per-meeting calls (ack, delete, note date, reprocess,
// resummarize). Installs its routes on a FakeBackend; routes a test adds later
// on the same paths take precedence. Thread-safe.
namespace fake {

class FakeMeetingBackend
{
public:
    struct Meeting
    {
        QString id;
        QJsonObject initiateBody;
        QMap<int, QByteArray> chunks; // index -> bytes the server holds
        QMap<int, int> chunkPosts; // index -> how many times it was posted
        bool finalized = false;
        QJsonObject finalizeBody;
        int statusPolls = 0;
        bool acked = false;
    };

    explicit FakeMeetingBackend(FakeBackend &backend);
    ~FakeMeetingBackend();

    // Statuses the status view walks through after finalize, one per poll;
    // the last one stays. Default: QUEUED, TRANSCRIBING, SUMMARIZING, DONE.
    void setStatusScript(const QStringList &statuses);
    // Initiate answers only after `ms` (the meeting is opened at once).
    void setInitiateDelay(int ms);
    // The next `times` posts of chunk `index` (of any meeting) get `reply`
    // instead of being stored.
    void failChunk(int index, int times, const Reply &reply);
    // The next `times` posts of chunk `index` are stored, but the connection
    // drops before the reply is complete.
    void dropChunkReply(int index, int times);
    // The next `times` posts of chunk `index` are answered {"received": false}.
    void denyChunk(int index, int times);
    // Puts a chunk in place as if it had been uploaded before.
    void hold(const QString &id, int index, const QByteArray &bytes);
    // Bytes are counted but not kept (for long benchmark runs).
    void setKeepBytes(bool keep);

    int initiateCount() const;
    QStringList meetingIds() const;
    Meeting meeting(const QString &id) const;
    // The held chunks joined in index order.
    QByteArray assembled(const QString &id) const;
    qint64 bytesReceived() const;

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace fake
