#pragma once

#include "Features/Meetings/Model/MeetingDiarizationMeta.h"
#include "Features/Meetings/Model/MeetingSource.h"
#include "Features/Meetings/Model/MeetingStatus.h"
#include "Features/Meetings/Model/MeetingSummary.h"
#include "Features/Meetings/Model/MeetingTranscript.h"
#include "Features/Meetings/Model/UploadState.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

struct MeetingFullResponse;

// The program's own record of one recording (call, voice note or in-person
// meeting), kept by the meeting store as "<meetingId>.json" beside
// "<meetingId>.m4a". Six fields are required in a file: meetingId, status,
// createdAt, durationSeconds, speakerNames, deletedFromServer. Dates are
// written in UTC with whole seconds ("2025-03-01T09:30:00Z") and read only in
// that form.
struct MeetingRecord
{
    QString meetingId;
    MeetingStatus status = MeetingStatus::UPLOADING;
    QDateTime createdAt;
    std::optional<QDateTime> completedAt;
    qint64 durationSeconds = 0;
    std::optional<QString> language;
    std::optional<QString> appName;
    std::optional<QString> title;
    std::optional<qint64> detectedSpeakers;
    std::optional<QString> failureCode;
    std::optional<QString> failureMessage;
    std::optional<QString> localAudioPath;
    std::optional<MeetingTranscript> transcript;
    std::optional<MeetingSummary> summary;
    std::optional<QString> verboseText;
    std::optional<QString> channelLayout;
    std::optional<MeetingDiarizationMeta> diarizationMeta;
    std::optional<MeetingSource> source;
    std::optional<QString> noteDate;
    QMap<QString, QString> speakerNames;
    bool deletedFromServer = false;
    std::optional<QDateTime> asanaSyncedAt;
    std::optional<QList<QString>> asanaTaskGids;
    std::optional<QString> asanaProjectGid;
    std::optional<QString> asanaProjectName;
    std::optional<QString> folderId;
    std::optional<UploadState> uploadState;
    std::optional<bool> serverInitiated;
    std::optional<QList<int>> uploadedChunks;
    std::optional<QDateTime> uploadPendingSince;

    MeetingRecord() = default;
    MeetingRecord(QString meetingId, MeetingStatus status, QDateTime createdAt, qint64 durationSeconds = 0,
        std::optional<QString> language = std::nullopt, std::optional<QString> appName = std::nullopt,
        MeetingSource source = MeetingSource::call, std::optional<QString> channelLayout = std::nullopt,
        std::optional<QString> localAudioPath = std::nullopt);

    const QString &id() const { return meetingId; }
    MeetingSource sourceKind() const { return source.value_or(MeetingSource::call); }
    QString displayTitle() const;
    bool isServerInitiated() const { return serverInitiated.value_or(true); }
    bool needsUpload() const { return uploadState == UploadState::pending; }
    bool isPendingUpload() const
    {
        return uploadState == UploadState::pending || uploadState == UploadState::uploading;
    }
    // Asks the file system on every call.
    bool hasLocalAudio() const;
    bool summaryFailed() const;
    // The start of the note's day in the local time zone: noteDate when it
    // parses as "yyyy-MM-dd", else the day of createdAt.
    QDateTime noteDay() const;
    // The name shown for a speaker id: the user's name for it, "Вы", "Собеседник",
    // "Спикер N", or the id made readable.
    QString displayName(const QString &speakerId) const;

    // Whether applyFull() also takes the backend's source and note day (voice
    // notes and in-person meetings, whose day the user may have moved).
    enum class NoteFields { keep, take };
    // What the backend's full meeting writes into the record of a finished
    // meeting: the results, DONE, completedAt (`now` when the backend gives
    // none), the Asana link only when the record has none yet, and
    // deletedFromServer.
    void applyFull(const MeetingFullResponse &full, const QDateTime &now, NoteFields note = NoteFields::keep);

    // "yyyy-MM-dd" of `date` in the local time zone.
    static QString noteDateString(const QDateTime &date);

    // Throws DecodingError for a record that does not read as a whole.
    static MeetingRecord fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
    // The file form: indented, keys sorted.
    QByteArray toFileBytes() const;

    bool operator==(const MeetingRecord &) const = default;
};
