/*
 * Turns a meeting record, or an integration's send result, into the detail screen's labels and
 * layout choices without touching any widget. Backend times pass through wholeSeconds, which
 * clamps every double before formatDuration and formatTime split it into hours, minutes and
 * seconds. Both meta lines and the plain transcript reuse those formatters, joined by one shared
 * separator. Speaker colours come from a deterministic hash of the id, so a speaker gets the same
 * hue on every run, and the send-result functions reduce created and error lists to one line each.
 */
#include "Features/Meetings/Library/Detail/MeetingDetailTexts.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace MeetingDetailTexts {

namespace {

    // Separator shared by headerMetaLine and slackMetaLine.
    const QString kDot = QStringLiteral(" · ");
    // About 34 years: any longer time is a broken record, not a meeting.
    constexpr qint64 kMaxSeconds = 1'079'999'999;

    // A fixed Russian locale, so month names do not depend on the system locale.
    QLocale russian() { return QLocale(QLocale::Russian, QLocale::Russia); }

    // A present but empty string counts as absent, so an empty title or app name adds nothing.
    bool present(const std::optional<QString> &s) { return s && !s->isEmpty(); }

} // namespace

bool hasResult(const MeetingRecord &record)
{
    // A DONE record without a transcript has no result and still shows the status pane.
    return record.status == MeetingStatus::DONE && record.transcript.has_value();
}

Layout layoutFor(const MeetingRecord &record, bool summaryFocused, bool collapseDialogByDefault, bool showFullDialog)
{
    // The order of checks matters: without a result the status pane wins over every view toggle,
    // for example summaryFocused while still processing.
    if (!hasResult(record))
        return Layout::status;
    if (summaryFocused)
        return Layout::summaryOnly;
    // showFullDialog matters only when collapsing by default, and it turns the collapsed view into
    // the split one.
    if (collapseDialogByDefault && !showFullDialog)
        return Layout::collapsed;
    return Layout::split;
}

StatusState statusStateFor(const MeetingRecord &record)
{
    // A pending upload is checked before the EXPIRED and FAILED statuses, so it takes precedence
    // over both.
    if (record.isPendingUpload())
        return StatusState::waiting;
    if (record.status == MeetingStatus::EXPIRED)
        return StatusState::expired;
    if (record.status == MeetingStatus::FAILED)
        return StatusState::failed;
    // Any other status, DONE without a transcript included, reads as processing.
    return StatusState::processing;
}

qint64 wholeSeconds(double seconds)
{
    // The comparison is negated because NaN > 0 is false, so NaN lands here and never reaches the
    // cast below.
    if (!(seconds > 0)) // NaN and everything not above zero
        return 0;
    // Clamping before the cast keeps the conversion in range, and infinity is covered too.
    if (seconds >= double(kMaxSeconds))
        return kMaxSeconds;
    return qint64(seconds); // truncates toward zero
}

QString formatDuration(qint64 seconds)
{
    if (seconds <= 0)
        return QStringLiteral("—");
    // This clamp matches wholeSeconds, so the longest text is "299999 ч 59 мин" (1,079,999,999 s =
    // 299,999 h plus 3,599 s).
    const qint64 s = std::min(seconds, kMaxSeconds);
    // Leftover seconds are dropped: 59 gives "0 мин" and 3661 gives "1 ч 1 мин".
    if (s < 3600)
        return QStringLiteral("%1 мин").arg(s / 60);
    return QStringLiteral("%1 ч %2 мин").arg(s / 3600).arg((s % 3600) / 60);
}

QString formatTime(double seconds)
{
    const qint64 s = wholeSeconds(seconds);
    // 65.7 truncates to 65, giving "1:05"; 3725 gives "1:02:05".
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString speakersText(qint64 count)
{
    // The sign is dropped only to choose the word. The printed number keeps its sign.
    const qint64 n = count < 0 ? -count : count;
    const qint64 lastTwo = n % 100;
    const qint64 last = n % 10;
    QString word = QStringLiteral("спикеров");
    // Russian plural rules: 1, 21 and 101 take the singular but 11 does not; 2 to 4 take the
    // second form except 12 to 14. So 22 gives "спикера" and 112 gives "спикеров".
    if (last == 1 && lastTwo != 11)
        word = QStringLiteral("спикер");
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = QStringLiteral("спикера");
    return QString::number(count) + u' ' + word;
}

QString headerMetaLine(const MeetingRecord &record)
{
    QStringList parts;
    // The app name is added only next to a title, and only when both are non-empty.
    if (present(record.title) && present(record.appName))
        parts << *record.appName;
    // Duration is always added, so the line is never empty; zero shows "—".
    parts << formatDuration(record.durationSeconds);
    // An absent, zero or negative speaker count adds nothing.
    if (record.detectedSpeakers && *record.detectedSpeakers >= 1)
        parts << speakersText(*record.detectedSpeakers);
    if (record.language)
        parts << record.language->toUpper();
    return parts.join(kDot);
}

QString slackMetaLine(const MeetingRecord &record)
{
    QStringList parts;
    // createdAt is converted to local time before it is formatted with Russian month names.
    parts << russian().toString(record.createdAt.toLocalTime(), QStringLiteral("d MMMM, HH:mm"));
    parts << formatDuration(record.durationSeconds);
    if (record.detectedSpeakers && *record.detectedSpeakers >= 1)
        parts << speakersText(*record.detectedSpeakers);
    return parts.join(kDot);
}

std::optional<QString> transcriptPlainText(const MeetingRecord &record)
{
    // No transcript gives nullopt; a transcript with no segments gives an empty string.
    if (!record.transcript)
        return std::nullopt;
    QStringList lines;
    lines.reserve(record.transcript->segments.size());
    for (const MeetingSegment &s : record.transcript->segments)
        lines << u'[' + formatTime(s.startSeconds) + QStringLiteral("] ") + record.displayName(s.speakerId)
                + QStringLiteral(": ") + s.text;
    return lines.join(QStringLiteral("\n\n"));
}

QList<MeetingTask> sendableTasks(const MeetingRecord &record)
{
    if (!record.summary)
        return {};
    // A non-empty tasks list wins. An empty list falls through to the action items, the same as an
    // absent one.
    if (record.summary->tasks && !record.summary->tasks->isEmpty())
        return *record.summary->tasks;
    QList<MeetingTask> tasks;
    for (const QString &item : record.summary->actionItems)
        tasks.append(MeetingTask(item));
    return tasks;
}

bool canChat(const MeetingRecord &record) { return record.transcript && !record.transcript->segments.isEmpty(); }

std::optional<QString> lowQualityReasons(const MeetingRecord &record)
{
    // The banner needs all three: a call source, diarization metadata, and a low-quality flag on
    // that metadata.
    if (record.sourceKind() != MeetingSource::call || !record.diarizationMeta
        || !record.diarizationMeta->isLowQuality())
        return std::nullopt;
    const MeetingDiarizationMeta &meta = *record.diarizationMeta;
    QStringList reasons;
    // Each reason is added only when its measure is known: one channel or fewer, or an average
    // confidence below 0.6.
    if (meta.channels && *meta.channels <= 1)
        reasons << QStringLiteral("аудио пришло одноканальным — мик и системный звук слиплись");
    if (meta.avgConfidence && *meta.avgConfidence < 0.6)
        reasons << QStringLiteral("низкая уверенность распознавания");
    // This can be an empty string when the metadata is flagged but neither measured reason
    // applies.
    return reasons.join(QStringLiteral("; "));
}

QString lowQualityExplanation(const QString &reasons)
{
    return QStringLiteral("Возможные причины: ") + reasons
        + QStringLiteral(". В следующий раз убедитесь, что выбранное приложение действительно проигрывает звук во "
                         "время записи — система звука пишется в правый канал, без него Deepgram не сможет разделить "
                         "участников по каналам.");
}

quint64 speakerHash(const QString &speakerId)
{
    quint64 h = 14695981039346656037ULL;
    for (const QChar c : speakerId) {
        // Each UTF-16 unit is XORed in and then multiplied; the product wraps modulo 2^64, as
        // quint64 arithmetic does.
        h ^= c.unicode();
        h *= 1099511628211ULL;
    }
    return h;
}

int speakerHueDegrees(const QString &speakerId)
{
    // Unsigned arithmetic: every hash value, the extreme ones included, has a hue.
    return int(speakerHash(speakerId) % 140) + 200;
}

QColor speakerColor(const MeetingRecord &record, const QString &speakerId, const QColor &accent)
{
    if (record.transcript) {
        // Only the first speaker with a matching id is looked at; the break ends the search
        // whether or not it is the user.
        for (const MeetingSpeaker &s : record.transcript->speakers) {
            if (s.id != speakerId)
                continue;
            if (s.channelHint == QLatin1String("user"))
                return accent;
            break;
        }
    }
    // Degrees are divided by 360 because fromHsvF takes a hue from 0 to 1; for example 200 becomes
    // about 0.556.
    return QColor::fromHsvF(speakerHueDegrees(speakerId) / 360.0, 0.55, 0.85);
}

std::optional<QString> formatISODate(const std::optional<QString> &dueOn)
{
    // The length check rejects strings with a time part or unpadded fields before parsing;
    // fromString then rejects days that do not exist.
    if (!dueOn || dueOn->size() != 10)
        return std::nullopt;
    const QDate day = QDate::fromString(*dueOn, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return russian().toString(day, QStringLiteral("d MMM"));
}

std::optional<QString> asanaSendError(const AsanaSendResult &result)
{
    // Partial success gives the error count and the first message; two errors show "(2)".
    if (!result.created.isEmpty()) {
        if (result.errors.isEmpty())
            return std::nullopt;
        return QStringLiteral("Часть задач не отправилась (%1): %2")
            .arg(result.errors.size())
            .arg(result.errors.first().message);
    }
    if (!result.errors.isEmpty())
        return QStringLiteral("Не удалось отправить задачи: ") + result.errors.first().message;
    // Nothing was created and no error came back, so only a generic retry line remains.
    return QStringLiteral("Не удалось отправить задачи. Попробуйте ещё раз.");
}

QString asanaSentLabel(const MeetingRecord &record)
{
    if (present(record.asanaProjectName))
        return QStringLiteral("Отправлено в Asana · ") + *record.asanaProjectName;
    return QStringLiteral("Отправлено в Asana");
}

QString slackSentNote(const SlackPostResult &result)
{
    if (present(result.channelName))
        return QStringLiteral("Отправлено в Slack · #") + *result.channelName;
    return QStringLiteral("Отправлено в Slack");
}

Note bitrixSentNote(const BitrixSendResult &result)
{
    // The created count, plus an error count when some items failed. failed stays false whenever
    // anything was created.
    if (!result.created.isEmpty()) {
        QString text = QStringLiteral("Отправлено в Bitrix24 · задач: ") + QString::number(result.created.size());
        if (!result.errors.isEmpty())
            text += QStringLiteral(" (ошибок: %1)").arg(result.errors.size());
        return { text, false };
    }
    if (!result.errors.isEmpty())
        return { QStringLiteral("Не удалось создать задачи в Bitrix24: ") + result.errors.first().message, true };
    return { QStringLiteral("Не удалось создать задачи в Bitrix24."), true };
}

} // namespace MeetingDetailTexts
