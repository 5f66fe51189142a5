/*
 * Renders a meeting record as Markdown for sharing: a title heading, an italic line of facts, the
 * summary with key points and tasks, the timestamped dialogue and a closing footer. Lines are
 * collected in a list and joined with newlines, and empty strings give the blank lines between
 * blocks. Dates use Russian month names in local time. Durations, speaker counts, times and
 * speaker names come from MeetingDetailTexts and the record.
 */
#include "Features/Meetings/Library/Export/MeetingShareBuilder.h"

#include "Features/Meetings/Library/Detail/MeetingDetailTexts.h"

#include <QLocale>
#include <QStringList>

namespace MeetingShareBuilder {

namespace {

    // An optional counts only when it holds a non-empty string.
    bool present(const std::optional<QString> &s) { return s && !s->isEmpty(); }

    QString taskLine(const MeetingTask &task)
    {
        QStringList parts;
        if (present(task.ownerHint))
            parts << QStringLiteral("👤 ") + *task.ownerHint;
        // A concrete due date wins over the free-form due hint; at most one of them is shown.
        if (present(task.dueOn))
            parts << QStringLiteral("📅 ") + *task.dueOn;
        else if (present(task.dueHint))
            parts << QStringLiteral("📅 ") + *task.dueHint;
        // With an owner and a due date, a task becomes "- [ ] title (owner part, due part)"; with
        // neither, just the checkbox and the title.
        QString line = QStringLiteral("- [ ] ") + task.title;
        if (!parts.isEmpty())
            line += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
        return line;
    }

} // namespace

QString fullDate(const QDateTime &date)
{
    // The time is converted to local time first, so it matches the user's clock, and month names
    // come from the Russian locale.
    return QLocale(QLocale::Russian, QLocale::Russia)
        .toString(date.toLocalTime(), QStringLiteral("d MMMM yyyy, HH:mm"));
}

QString markdown(const MeetingRecord &record)
{
    QStringList lines;
    lines << QStringLiteral("# ") + record.displayTitle();

    QStringList facts;
    facts << fullDate(record.createdAt);
    // A duration under one second and a missing or zero speaker count are left out of the fact
    // line.
    if (record.durationSeconds >= 1)
        facts << MeetingDetailTexts::formatDuration(record.durationSeconds);
    if (record.detectedSpeakers && *record.detectedSpeakers >= 1)
        facts << MeetingDetailTexts::speakersText(*record.detectedSpeakers);
    if (record.language)
        facts << record.language->toUpper();
    const QString factLine = facts.join(QStringLiteral(" · "));
    // The fact line is wrapped in underscores, which Markdown shows in italics.
    if (!factLine.isEmpty())
        lines << QString() << u'_' + factLine + u'_';

    if (record.summary) {
        const MeetingSummary &summary = *record.summary;
        if (!summary.text.isEmpty())
            lines << QString() << QStringLiteral("## Протокол") << QString() << summary.text;
        if (!summary.keyPoints.isEmpty()) {
            lines << QString() << QStringLiteral("### Ключевые пункты");
            for (const QString &point : summary.keyPoints)
                lines << QStringLiteral("- ") + point;
        }
        // Structured tasks take precedence. Plain action items are used only when tasks are absent
        // or empty, so "Задачи" appears at most once.
        if (summary.tasks && !summary.tasks->isEmpty()) {
            lines << QString() << QStringLiteral("### Задачи");
            for (const MeetingTask &task : *summary.tasks)
                lines << taskLine(task);
        } else if (!summary.actionItems.isEmpty()) {
            lines << QString() << QStringLiteral("### Задачи");
            for (const QString &item : summary.actionItems)
                lines << QStringLiteral("- [ ] ") + item;
        }
    }

    if (record.transcript && !record.transcript->segments.isEmpty()) {
        lines << QString() << QStringLiteral("## Диалог") << QString();
        for (const MeetingSegment &s : record.transcript->segments) {
            // Each utterance is a bold "[time] speaker:" prefix followed by its text, then a blank
            // line.
            lines << QStringLiteral("**[") + MeetingDetailTexts::formatTime(s.startSeconds) + QStringLiteral("] ")
                    + record.displayName(s.speakerId) + QStringLiteral(":** ") + s.text;
            lines << QString();
        }
    }

    // A dash line and a fixed footer end every export, even one with no summary or dialogue.
    lines << QStringLiteral("—") << QStringLiteral("Расшифровка и протокол подготовлены в Talvona");
    return lines.join(u'\n');
}

} // namespace MeetingShareBuilder
