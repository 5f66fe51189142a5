/*
 * Formats a dictation's date, length and word count for the history screen. Every length goes
 * through wholeSeconds first, and dates are turned into local time before their calendar days are
 * compared.
 */
#include "UI/History/HistoryFormat.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {
const QLocale &russian()
{
    // A function-local static: the locale is built once on first use and shared by every later
    // call.
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

// Truncated toward zero; a stored length that is negative, NaN or absurdly
// large must not turn into a garbled text.
qint64 wholeSeconds(double durationSec)
{
    if (!std::isfinite(durationSec) || durationSec <= 0)
        return 0;
    // Capping at the int maximum keeps the minutes and seconds as plain numbers.
    constexpr double cap = double(std::numeric_limits<int>::max());
    return qint64(std::trunc(std::min(durationSec, cap)));
}
} // namespace

namespace HistoryFormat {

QString clockTime(const QDateTime &date) { return date.toLocalTime().toString(QStringLiteral("HH:mm")); }

QString rowLength(double durationSec)
{
    const qint64 n = wholeSeconds(durationSec);
    // Example: 3725.9 s truncates to 3725, which reads "62:05".
    return QString::asprintf("%lld:%02lld", n / 60, n % 60);
}

QString detailLength(double durationSec)
{
    const qint64 n = wholeSeconds(durationSec);
    // Example: 65 s reads "01:05", and a length of zero reads "00:00".
    return QString::asprintf("%02lld:%02lld", n / 60, n % 60);
}

qint64 wordCount(const QString &text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size(); }

QString dateLabel(const QDateTime &date, const QDateTime &now)
{
    const QDateTime local = date.toLocalTime();
    const QDate today = now.toLocalTime().date();
    if (local.date() == today)
        return QStringLiteral("Сегодня · ") + clockTime(local);
    // "Yesterday" is measured from now's local day, not from the day of the date.
    if (local.date() == today.addDays(-1))
        return QStringLiteral("Вчера · ") + clockTime(local);
    return russianDayMonth(local.date()) + QLatin1Char(' ') + clockTime(local);
}

QString russianDayMonth(const QDate &day) { return russian().toString(day, QStringLiteral("d MMMM")); }

} // namespace HistoryFormat
