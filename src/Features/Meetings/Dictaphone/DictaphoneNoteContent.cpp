/*
 * Derives every text the voice-note detail shows from one MeetingRecord and chooses which of three
 * panes it takes. Nothing is kept between calls: from builds a fresh value each time, so comparing
 * two results tells whether anything shown has changed.
 */
#include "Features/Meetings/Dictaphone/DictaphoneNoteContent.h"

namespace {
// Separator_Space covers the ordinary and the no-break space; line breaks are neither, so they are
// kept.
bool isSpaceOrTab(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimSpacesAndTabs(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isSpaceOrTab(s.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}
} // namespace

QString DictaphoneNoteContent::subtitleFor(qint64 d)
{
    QString out = QStringLiteral("Голосовая заметка");
    // A zero or negative length gives the bare label.
    if (d < 1)
        return out;
    out += QStringLiteral(" · ");
    if (d < 60)
        return out + QStringLiteral("%1 сек").arg(d);
    // Examples: 45 gives "· 45 сек", 125 gives "· 2 мин", and 3725 gives "· 1 ч 2 мин"; leftover
    // seconds are dropped in the minute forms.
    if (d < 3600)
        return out + QStringLiteral("%1 мин").arg(d / 60);
    return out + QStringLiteral("%1 ч %2 мин").arg(d / 3600).arg((d % 3600) / 60);
}

QString DictaphoneNoteContent::rawTranscript(const MeetingRecord &record)
{
    // A record with no transcript gives an empty string.
    if (!record.transcript)
        return {};
    QStringList parts;
    for (const MeetingSegment &segment : record.transcript->segments) {
        const QString text = trimSpacesAndTabs(segment.text);
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(u' ');
}

DictaphoneNoteContent DictaphoneNoteContent::from(const MeetingRecord &record)
{
    DictaphoneNoteContent c;
    c.status = record.status;
    c.title = record.displayTitle();
    c.subtitle = subtitleFor(record.durationSeconds);
    c.failureMessage = record.failureMessage;
    if (record.summary) {
        c.summaryText = record.summary->text;
        c.keyPoints = record.summary->keyPoints;
    }
    // trimmed() strips all white space, line breaks included, so a body of only newlines counts as
    // absent.
    if (record.verboseText && !record.verboseText->trimmed().isEmpty())
        c.noteBody = record.verboseText;
    c.transcript = rawTranscript(record);
    return c;
}

bool DictaphoneNoteContent::hasAIContent() const
{
    // A present noteBody is never blank, because from sets it only then.
    return (summaryText && !summaryText->isEmpty()) || !keyPoints.isEmpty() || noteBody.has_value();
}

QString DictaphoneNoteContent::noteText() const
{
    if (noteBody)
        return *noteBody;
    if (summaryText && !summaryText->isEmpty())
        return *summaryText;
    return transcript;
}

DictaphoneNoteContent::Pane DictaphoneNoteContent::pane() const
{
    // Any status other than DONE shows the status pane, whatever content already exists.
    if (status != MeetingStatus::DONE)
        return Pane::status;
    if (hasAIContent() || !transcript.isEmpty())
        return Pane::note;
    return Pane::empty;
}
