#pragma once

#include "Features/Meetings/Model/MeetingRecord.h"
#include "Features/Meetings/Model/MeetingSource.h"
#include "Features/Meetings/Model/MeetingStatus.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// What the dictaphone lists compute from the meeting records: which records
// a list shows, how they group by note day, and the texts of the cards.
// Pure; `today` is passed in so that tests fix it.
namespace DictaphoneListText {

struct DayGroup
{
    QDate day;
    QList<MeetingRecord> items;
};

// The records of one kind, in the store's order (a record without a source
// counts as a call).
QList<MeetingRecord> recordsOf(const QList<MeetingRecord> &store, MeetingSource kind);
// The records grouped by note day, newest day first (a note moved to tomorrow
// comes before today); newest first inside a day, keeping the given order
// between equal creation times.
QList<DayGroup> groupByNoteDay(const QList<MeetingRecord> &records);
// The records of one note day, in the given order.
QList<MeetingRecord> recordsOn(const QList<MeetingRecord> &records, QDate day);

// "Сегодня", "Вчера", "Завтра", else "5 марта", or "5 марта 2024" for another year.
QString dayTitle(QDate day, QDate today);
// The title in lower case where it is one of the three words.
QString dayPhrase(QDate day, QDate today);
// "—", "42 сек", "59 мин", "2 ч 5 мин".
QString durationText(qint64 seconds);
// "· N спикер…" for an in-person record with a speaker count of at least 1;
// empty otherwise.
QString speakerText(const MeetingRecord &record);
// The card's preview line: the summary, or the failure of a failed record.
struct Preview
{
    enum class Kind { none, summary, failure };
    Kind kind = Kind::none;
    QString text;
};
Preview preview(const MeetingRecord &record);

struct Badge
{
    QString label;
    QColor color;
};
Badge statusBadge(MeetingStatus status);

} // namespace DictaphoneListText
