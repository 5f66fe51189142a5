/*
 * Holds the program's local record of a meeting: its file form, the display text derived from it,
 * and the merge of the backend's finished meeting into it. fromJson reads the record file strictly
 * and throws DecodingError on any fault. toJson always writes the required keys and writes the
 * optional ones only when present. applyFull turns an in-progress record into a finished one.
 * displayTitle, displayName and noteDay only read fields and change nothing.
 */
#include "Features/Meetings/Model/MeetingRecord.h"

#include "Features/Meetings/Model/MeetingFullResponse.h"
#include "Features/Meetings/Model/MeetingJson.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

using namespace MeetingJson;

// Sets what is known when a recording starts. Every other field keeps its default, so speakerNames
// is empty, deletedFromServer is false and uploadState is absent.
MeetingRecord::MeetingRecord(QString meetingId, MeetingStatus status, QDateTime createdAt, qint64 durationSeconds,
    std::optional<QString> language, std::optional<QString> appName, MeetingSource source,
    std::optional<QString> channelLayout, std::optional<QString> localAudioPath)
    : meetingId(std::move(meetingId))
    , status(status)
    , createdAt(std::move(createdAt))
    , durationSeconds(durationSeconds)
    , language(std::move(language))
    , appName(std::move(appName))
    , localAudioPath(std::move(localAudioPath))
    , channelLayout(std::move(channelLayout))
    , source(source)
{
}

// An empty string counts as missing, so a title of "" falls through to appName, and an empty
// appName falls through to the source. A call, or a record with no source, gets the generic name
// below.
QString MeetingRecord::displayTitle() const
{
    if (title && !title->isEmpty())
        return *title;
    if (appName && !appName->isEmpty())
        return *appName;
    switch (sourceKind()) {
    case MeetingSource::voiceNote:
        return QStringLiteral("Голосовая заметка");
    case MeetingSource::inPerson:
        return QStringLiteral("Очная встреча");
    case MeetingSource::call:
        break;
    }
    return QStringLiteral("Встреча");
}

// Needs both a stored path and a regular file at it. A path that now names a folder, or nothing at
// all, gives false.
bool MeetingRecord::hasLocalAudio() const { return localAudioPath && QFileInfo(*localAudioPath).isFile(); }

// True only for a DONE meeting carrying that exact failure code. Any other status gives false even
// with the same code.
bool MeetingRecord::summaryFailed() const
{
    return status == MeetingStatus::DONE && failureCode == QLatin1String("summary_failed");
}

// Takes the local calendar day, not the UTC one, so a late-evening UTC instant can give the next
// day east of UTC.
QString MeetingRecord::noteDateString(const QDateTime &date)
{
    return date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime MeetingRecord::noteDay() const
{
    // noteDate wins only when it both matches the pattern and names a real day. A well-shaped
    // string with month 13 falls back to the day of createdAt.
    if (noteDate) {
        // Strictly the pattern: four, two and two digits.
        static const QRegularExpression pattern(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
        if (pattern.match(*noteDate).hasMatch()) {
            const QDate day = QDate::fromString(*noteDate, QStringLiteral("yyyy-MM-dd"));
            if (day.isValid())
                return day.startOfDay();
        }
    }
    return createdAt.toLocalTime().date().startOfDay();
}

// Tries, in order: a non-empty name the user gave, the speaker's channel role in the transcript,
// the speaker's position in the transcript list, and last the id itself rewritten.
QString MeetingRecord::displayName(const QString &speakerId) const
{
    const QString named = speakerNames.value(speakerId);
    if (!named.isEmpty())
        return named;
    // Without a transcript the list is empty, so only a user-given name or the rewritten id can
    // result.
    const QList<MeetingSpeaker> speakers = transcript ? transcript->speakers : QList<MeetingSpeaker>();
    for (const MeetingSpeaker &s : speakers) {
        if (s.id != speakerId)
            continue;
        if (s.channelHint == QLatin1String("user"))
            return QStringLiteral("Вы");
        // System speakers are numbered among system speakers only. For example, with speakers
        // [user, sysA, sysB], sysB gives "Собеседник 2". With just one system speaker the number
        // is left off.
        if (s.channelHint == QLatin1String("system")) {
            QList<QString> systemIds;
            for (const MeetingSpeaker &o : speakers) {
                if (o.channelHint == QLatin1String("system"))
                    systemIds.append(o.id);
            }
            if (systemIds.size() < 2)
                return QStringLiteral("Собеседник");
            return QStringLiteral("Собеседник ") + QString::number(systemIds.indexOf(speakerId) + 1);
        }
        // A speaker found with any other hint leaves this loop and is numbered by position below.
        break;
    }
    // The position counts the whole list from 1, so the third speaker in the list is "Спикер 3"
    // whatever the hints of the others.
    for (qsizetype i = 0; i < speakers.size(); ++i) {
        if (speakers.at(i).id == speakerId)
            return QStringLiteral("Спикер ") + QString::number(i + 1);
    }
    // An id absent from the transcript is rewritten: "speaker_2" gives "Спикер 2". Any other
    // underscore then becomes a dot, so "speaker_1_2" gives "Спикер 1.2".
    QString readable = speakerId;
    readable.replace(QStringLiteral("speaker_"), QStringLiteral("Спикер "));
    readable.replace(QLatin1Char('_'), QLatin1Char('.'));
    return readable;
}

MeetingRecord MeetingRecord::fromJson(const QJsonObject &o)
{
    MeetingRecord r;
    r.meetingId = BackendJson::requireString(o, QStringLiteral("meetingId"));
    r.status = meetingStatusFromRaw(BackendJson::requireString(o, QStringLiteral("status")));
    r.createdAt = requireFileDate(o, QStringLiteral("createdAt"));
    r.completedAt = optionalFileDate(o, QStringLiteral("completedAt"));
    r.durationSeconds = BackendJson::requireInt(o, QStringLiteral("durationSeconds"));
    r.language = BackendJson::optionalString(o, QStringLiteral("language"));
    r.appName = BackendJson::optionalString(o, QStringLiteral("appName"));
    r.title = BackendJson::optionalString(o, QStringLiteral("title"));
    r.detectedSpeakers = optionalInt(o, QStringLiteral("detectedSpeakers"));
    r.failureCode = BackendJson::optionalString(o, QStringLiteral("failureCode"));
    r.failureMessage = BackendJson::optionalString(o, QStringLiteral("failureMessage"));
    r.localAudioPath = BackendJson::optionalString(o, QStringLiteral("localAudioPath"));
    r.transcript = optionalValue<MeetingTranscript>(o, QStringLiteral("transcript"));
    r.summary = optionalValue<MeetingSummary>(o, QStringLiteral("summary"));
    r.verboseText = BackendJson::optionalString(o, QStringLiteral("verboseText"));
    r.channelLayout = BackendJson::optionalString(o, QStringLiteral("channelLayout"));
    r.diarizationMeta = optionalValue<MeetingDiarizationMeta>(o, QStringLiteral("diarizationMeta"));
    // source is set only when the key holds a string. With no key the field stays empty, and
    // sourceKind reads that as a call.
    if (const auto s = BackendJson::optionalString(o, QStringLiteral("source")))
        r.source = meetingSourceFromRaw(*s);
    r.noteDate = BackendJson::optionalString(o, QStringLiteral("noteDate"));
    r.speakerNames = requireStringMap(o, QStringLiteral("speakerNames"));
    r.deletedFromServer = BackendJson::requireBool(o, QStringLiteral("deletedFromServer"));
    r.asanaSyncedAt = optionalFileDate(o, QStringLiteral("asanaSyncedAt"));
    r.asanaTaskGids = optionalStringList(o, QStringLiteral("asanaTaskGids"));
    r.asanaProjectGid = BackendJson::optionalString(o, QStringLiteral("asanaProjectGid"));
    r.asanaProjectName = BackendJson::optionalString(o, QStringLiteral("asanaProjectName"));
    r.folderId = BackendJson::optionalString(o, QStringLiteral("folderId"));
    if (const auto s = BackendJson::optionalString(o, QStringLiteral("uploadState")))
        r.uploadState = uploadStateFromRaw(*s);
    r.serverInitiated = BackendJson::optionalBool(o, QStringLiteral("serverInitiated"));
    r.uploadedChunks = optionalIntList(o, QStringLiteral("uploadedChunks"));
    r.uploadPendingSince = optionalFileDate(o, QStringLiteral("uploadPendingSince"));
    return r;
}

// The required keys are always written, even at their defaults (an empty speakerNames still writes
// {}), so fromJson finds them again. Optional fields are left out when absent rather than written
// as null.
QJsonObject MeetingRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("meetingId"), meetingId);
    o.insert(QStringLiteral("status"), meetingStatusRaw(status));
    o.insert(QStringLiteral("createdAt"), BackendJson::encodeDate(createdAt));
    putDate(o, QStringLiteral("completedAt"), completedAt);
    o.insert(QStringLiteral("durationSeconds"), durationSeconds);
    put(o, QStringLiteral("language"), language);
    put(o, QStringLiteral("appName"), appName);
    put(o, QStringLiteral("title"), title);
    put(o, QStringLiteral("detectedSpeakers"), detectedSpeakers);
    put(o, QStringLiteral("failureCode"), failureCode);
    put(o, QStringLiteral("failureMessage"), failureMessage);
    put(o, QStringLiteral("localAudioPath"), localAudioPath);
    if (transcript)
        o.insert(QStringLiteral("transcript"), transcript->toJson());
    if (summary)
        o.insert(QStringLiteral("summary"), summary->toJson());
    put(o, QStringLiteral("verboseText"), verboseText);
    put(o, QStringLiteral("channelLayout"), channelLayout);
    if (diarizationMeta)
        o.insert(QStringLiteral("diarizationMeta"), diarizationMeta->toJson());
    if (source)
        o.insert(QStringLiteral("source"), meetingSourceRaw(*source));
    put(o, QStringLiteral("noteDate"), noteDate);
    QJsonObject names;
    for (auto it = speakerNames.constBegin(); it != speakerNames.constEnd(); ++it)
        names.insert(it.key(), it.value());
    o.insert(QStringLiteral("speakerNames"), names);
    o.insert(QStringLiteral("deletedFromServer"), deletedFromServer);
    putDate(o, QStringLiteral("asanaSyncedAt"), asanaSyncedAt);
    if (asanaTaskGids)
        o.insert(QStringLiteral("asanaTaskGids"), toArray(*asanaTaskGids));
    put(o, QStringLiteral("asanaProjectGid"), asanaProjectGid);
    put(o, QStringLiteral("asanaProjectName"), asanaProjectName);
    put(o, QStringLiteral("folderId"), folderId);
    if (uploadState)
        o.insert(QStringLiteral("uploadState"), uploadStateRaw(*uploadState));
    put(o, QStringLiteral("serverInitiated"), serverInitiated);
    // Chunk indices keep their order. An empty list writes [] and so stays distinct from an absent
    // one.
    if (uploadedChunks) {
        QJsonArray chunks;
        for (int i : *uploadedChunks)
            chunks.append(i);
        o.insert(QStringLiteral("uploadedChunks"), chunks);
    }
    putDate(o, QStringLiteral("uploadPendingSince"), uploadPendingSince);
    return o;
}

QByteArray MeetingRecord::toFileBytes() const
{
    // QJsonObject keeps its keys sorted, so the file's keys are sorted.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}

void MeetingRecord::applyFull(const MeetingFullResponse &full, const QDateTime &now, NoteFields note)
{
    status = MeetingStatus::DONE;
    // A finish time from the backend wins, otherwise `now` is used, so completedAt is never empty
    // after this call.
    completedAt = full.completedAt ? *full.completedAt : now;
    // Transcript, summary and detectedSpeakers are replaced outright, absence included. Title,
    // text, layout and diarization figures are overwritten only when the backend sends them.
    transcript = full.transcript;
    summary = full.summary;
    if (full.title)
        title = full.title;
    if (full.verboseText)
        verboseText = full.verboseText;
    detectedSpeakers = full.detectedSpeakers;
    if (full.channelLayout)
        channelLayout = full.channelLayout;
    if (full.diarizationMeta)
        diarizationMeta = full.diarizationMeta;
    // With keep, a source or note day the record already has survives the merge unchanged.
    if (note == NoteFields::take) {
        if (full.source)
            source = full.source;
        if (full.noteDate)
            noteDate = full.noteDate;
    }
    // The Asana link is taken only when the record has no sync time yet, so an existing local link
    // is never overwritten. Each part of the link is copied only when the backend sends it.
    if (!asanaSyncedAt && full.asanaSyncedAt) {
        asanaSyncedAt = full.asanaSyncedAt;
        if (full.asanaTaskGids)
            asanaTaskGids = full.asanaTaskGids;
        if (full.asanaProjectGid)
            asanaProjectGid = full.asanaProjectGid;
        if (full.asanaProjectName)
            asanaProjectName = full.asanaProjectName;
    }
    deletedFromServer = true;
}
