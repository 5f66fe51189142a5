#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the voice-note detail shows of one record, worked out afresh from it.
struct DictaphoneNoteContent
{
    enum class Pane { status, empty, note };

    MeetingStatus status = MeetingStatus::UPLOADING;
    QString title;
    QString subtitle;
    std::optional<QString> failureMessage;
    std::optional<QString> summaryText; // as stored, not trimmed
    QStringList keyPoints;
    std::optional<QString> noteBody; // verboseText when it holds more than white space
    QString transcript;

    static DictaphoneNoteContent from(const MeetingRecord &record);

    // "Голосовая заметка", then " · " and the length when it is a second or more.
    static QString subtitleFor(qint64 durationSeconds);
    // The segments' texts, trimmed of spaces and tabs, blanks dropped, joined by one space.
    static QString rawTranscript(const MeetingRecord &record);

    bool hasAIContent() const;
    // The note body, else a non-empty summary, else the transcript.
    QString noteText() const;
    Pane pane() const;

    bool operator==(const DictaphoneNoteContent &) const = default;
};
