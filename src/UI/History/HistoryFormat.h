#pragma once

#include <QDateTime>
#include <QString>

// The texts the history shows for a dictation's date, length and words.
// Dates are shown in the system's time zone.
namespace HistoryFormat {

// "HH:mm".
QString clockTime(const QDateTime &date);
// Whole seconds as minutes and seconds, minutes not wrapped into hours:
// "%d:%02d" (62:05). A negative or non-finite length shows as none.
QString rowLength(double durationSec);
// The same as "%02d:%02d".
QString detailLength(double durationSec);
// Pieces between single spaces, empty pieces dropped; tabs and line breaks
// do not separate words.
qint64 wordCount(const QString &text);
// "Сегодня · HH:mm", "Вчера · HH:mm", else "d MMMM HH:mm" in Russian.
QString dateLabel(const QDateTime &date, const QDateTime &now);
// "d MMMM" in Russian, month in the genitive ("5 марта").
QString russianDayMonth(const QDate &day);

} // namespace HistoryFormat
