#pragma once

#include "Core/Integrations/AsanaTypes.h"
#include "Core/Integrations/Bitrix24Types.h"
#include "Core/Integrations/SlackTypes.h"
#include "Features/Meetings/Model/MeetingRecord.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The texts and choices of the meeting detail screen, as pure functions of a
// record (or of a send result), so every rule can be checked in a table.
namespace MeetingDetailTexts {

// What stands in the content region of the screen.
enum class Layout { status, summaryOnly, collapsed, split };
// Which state the processing pane shows.
enum class StatusState { waiting, expired, failed, processing };

// Layout for the live record and the screen's view state.
Layout layoutFor(const MeetingRecord &record, bool summaryFocused, bool collapseDialogByDefault, bool showFullDialog);
// True when the record has a usable result: DONE with a transcript.
bool hasResult(const MeetingRecord &record);
StatusState statusStateFor(const MeetingRecord &record);

// Whole seconds of a backend time, safe for any double: NaN and negatives
// are 0, huge values stop at a bit under 300,000 hours.
qint64 wholeSeconds(double seconds);
// "—" for 0 (and below), "m мин" under an hour, "h ч m мин" from an hour.
QString formatDuration(qint64 seconds);
// "m:ss" under an hour, "h:mm:ss" from an hour.
QString formatTime(double seconds);
// "1 спикер", "2 спикера", "5 спикеров", "21 спикер".
QString speakersText(qint64 count);
// The header's line: app (with a title), duration, speakers, language.
QString headerMetaLine(const MeetingRecord &record);
// The line handed to Slack: "d MMMM, HH:mm" (local time), duration, speakers.
QString slackMetaLine(const MeetingRecord &record);
// "[m:ss] Name: text" per segment, a blank line between; none without transcript.
std::optional<QString> transcriptPlainText(const MeetingRecord &record);
// The tasks offered by the send sheets: the summary's tasks, else one
// title-only task per action item, else none.
QList<MeetingTask> sendableTasks(const MeetingRecord &record);

// True when the chat can be asked: a transcript with at least one segment.
bool canChat(const MeetingRecord &record);

// The warning under the speakers: the reasons joined with "; ", or nothing
// when the banner does not show (calls only, low quality only).
std::optional<QString> lowQualityReasons(const MeetingRecord &record);
QString lowQualityExplanation(const QString &reasons);

// A stable 64-bit hash of a speaker id (FNV-1a over its UTF-16 units).
quint64 speakerHash(const QString &speakerId);
// Hue in degrees, 200 to 339, of a speaker without the user's channel.
int speakerHueDegrees(const QString &speakerId);
// The accent for the user's own channel, else the hue at saturation 0.55, value 0.85.
QColor speakerColor(const MeetingRecord &record, const QString &speakerId, const QColor &accent);

// "yyyy-MM-dd" to "d MMM" in Russian; nothing when it is not such a day.
std::optional<QString> formatISODate(const std::optional<QString> &dueOn);

// What an Asana send leaves under the control: the error line, or none.
std::optional<QString> asanaSendError(const AsanaSendResult &result);
// "Отправлено в Asana · project" or "Отправлено в Asana".
QString asanaSentLabel(const MeetingRecord &record);
QString slackSentNote(const SlackPostResult &result);

// The Bitrix24 outcome and whether it reports a failure (nothing created).
struct Note
{
    QString text;
    bool failed = false;
    bool operator==(const Note &) const = default;
};
Note bitrixSentNote(const BitrixSendResult &result);

} // namespace MeetingDetailTexts
