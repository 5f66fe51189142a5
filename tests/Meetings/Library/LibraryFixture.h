#pragma once

#include "Features/Meetings/Library/FoldersStore.h"
#include "Features/Meetings/Library/MeetingLibraryEnv.h"
#include "Features/Meetings/Sync/MeetingStore.h"
#include "TaskRunner.h"

#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A meeting store and a folder store on a private folder, and an environment
// for the meetings screen whose actions only write what they were asked into
// `log` ("record", "resubmit:<id>", "retry", "server-delete:<id>").
struct LibraryFixture
{
    QTemporaryDir dir;
    std::unique_ptr<MeetingStore> store;
    std::unique_ptr<FoldersStore> folders;
    QStringList log;
    // When set, the server deletion notes whether the local files were already gone.
    bool noteLocalFilesAtServerDelete = true;

    LibraryFixture()
    {
        store = std::make_unique<MeetingStore>(dir.filePath(QStringLiteral("Meetings")));
        folders = std::make_unique<FoldersStore>(dir.filePath(QStringLiteral("folders.json")), store.get());
    }

    bool waitLoaded()
    {
        const bool meetings = tasks::run(store->waitUntilLoaded()).done;
        const bool f = tasks::run(folders->waitUntilLoaded()).done;
        return meetings && f;
    }

    static QDateTime at(int minute)
    {
        return QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(minute) * 60);
    }

    static MeetingRecord call(const QString &id, int minute, MeetingStatus status = MeetingStatus::DONE,
        MeetingSource source = MeetingSource::call)
    {
        MeetingRecord r(id, status, at(minute), 1800, QStringLiteral("ru"), std::nullopt, source);
        r.title = QStringLiteral("Созвон ") + id;
        return r;
    }

    void put(const MeetingRecord &r)
    {
        const auto out = tasks::run(store->upsert(r));
        QVERIFY(!out.error);
    }

    // A recording file for the record, so that it counts as having local audio.
    QString addAudio(MeetingRecord &r)
    {
        const QString path = store->audioPath(r.meetingId);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("audio");
        r.localAudioPath = path;
        return path;
    }

    MeetingLibraryEnv env()
    {
        MeetingLibraryEnv e;
        e.store = store.get();
        e.folders = folders.get();
        e.startRecording = [this] { log << QStringLiteral("record"); };
        e.resubmit = [this](const QString &id) { log << QStringLiteral("resubmit:") + id; };
        e.retryUpload = [this] { log << QStringLiteral("retry"); };
        e.deleteServerSide = [this](QString id) -> QCoro::Task<void> {
            QString entry = QStringLiteral("server-delete:") + id;
            if (noteLocalFilesAtServerDelete && QFile::exists(store->metadataPath(id)))
                entry += QStringLiteral(" (local file still there)");
            log << entry;
            co_return;
        };
        return e;
    }
};
