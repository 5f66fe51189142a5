/*
 * Implements the settings object whose members are all generated from the TALVONA_APP_SETTINGS
 * list. Each getter reads the store through a typed read specialisation and falls back to the
 * list's default. Each setter goes through writeSetting, which stores the value and then emits the
 * setting's own signal and changed(key). On top of these, the muted-apps set is parsed from, and
 * written back to, one comma-separated string setting.
 */
#include "Storage/Settings/AppSettings.h"

#include "Storage/Settings/UserDefaults.h"

#include <QStringList>
#include <algorithm>

AppSettings &AppSettings::shared()
{
    // Allocated once and never deleted, so it lives until the process ends.
    static AppSettings *instance = new AppSettings();
    return *instance;
}

namespace {

// Strict typed reads: a stored value that does not parse as the setting's
// type reads as the default.
template <typename T> T read(const QString &key, const T &fallback);
// Only these four types have definitions, so a setting of any other type leaves read undefined and
// fails to link.
template <> bool read(const QString &key, const bool &fallback) { return UserDefaults::boolValue(key, fallback); }
template <> int read(const QString &key, const int &fallback) { return UserDefaults::intValue(key, fallback); }
template <> double read(const QString &key, const double &fallback) { return UserDefaults::doubleValue(key, fallback); }
template <> QString read(const QString &key, const QString &fallback)
{
    return UserDefaults::stringValue(key, fallback);
}

} // namespace

const QList<QPair<QString, QVariant>> &AppSettings::defaults()
{
#define TALVONA_SETTING_DEFAULT(Type, name, Name, fallback)                                                            \
    { QStringLiteral(#name), QVariant::fromValue<Type>(fallback) },
    // The macro turns each list entry into a key and default pair, such as {"minDuration", 0.4},
    // in declaration order.
    static const QList<QPair<QString, QVariant>> table = { TALVONA_APP_SETTINGS(TALVONA_SETTING_DEFAULT) };
#undef TALVONA_SETTING_DEFAULT
    return table;
}

void AppSettings::writeSetting(const QString &key, const QVariant &value, void (AppSettings::*notify)())
{
    UserDefaults::setValue(key, value);
    // Signals fire on every write, even when the stored value did not change. The member pointer
    // selects the setting's own signal.
    Q_EMIT(this->*notify)();
    Q_EMIT changed(key);
}

#define TALVONA_SETTING_DEFINE(Type, name, Name, fallback)                                                             \
    Type AppSettings::name() const { return read<Type>(QStringLiteral(#name), fallback); }                             \
    void AppSettings::set##Name(const Type &value)                                                                     \
    {                                                                                                                  \
        writeSetting(QStringLiteral(#name), QVariant::fromValue<Type>(value), &AppSettings::name##Changed);            \
    }
// Example: the minDuration entry yields minDuration(), which reads key "minDuration" with 0.4 as
// fallback, and setMinDuration(), which emits minDurationChanged.
TALVONA_APP_SETTINGS(TALVONA_SETTING_DEFINE)
#undef TALVONA_SETTING_DEFINE

void AppSettings::setMeetingConsentAcceptedAt(const std::optional<QDateTime> &date)
{
    // Milliseconds are divided by 1000.0, so fractional seconds survive; nullopt stores 0.
    setMeetingConsentAcceptedAtTs(date ? date->toMSecsSinceEpoch() / 1000.0 : 0.0);
}

QSet<QString> AppSettings::callDetectionMutedApps() const
{
    QSet<QString> result;
    // The split drops empty pieces left by doubled or trailing commas. Example: " b ,,A\t," gives
    // {"b", "A"}.
    const QStringList pieces = callDetectionMutedAppsRaw().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString piece : pieces) {
        // Only spaces and tabs are trimmed; line breaks stay part of the name.
        qsizetype start = 0;
        qsizetype end = piece.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (start < end && blank(piece.at(start)))
            ++start;
        while (end > start && blank(piece.at(end - 1)))
            --end;
        piece = piece.mid(start, end - start);
        if (!piece.isEmpty())
            result.insert(piece);
    }
    return result;
}

void AppSettings::muteCallDetection(const QString &appName)
{
    // Parsing removes duplicates first, so muting a name that is already muted rewrites the same
    // string.
    QSet<QString> names = callDetectionMutedApps();
    names.insert(appName);
    // Sorting keeps the stored string stable whatever QSet's hash order is. Example: {"b", "A"}
    // plus "a" is stored as "A,a,b".
    QStringList sorted(names.begin(), names.end());
    // Plain code-point order: capitals before small letters, Latin before Cyrillic.
    std::sort(sorted.begin(), sorted.end(),
        [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    setCallDetectionMutedAppsRaw(sorted.join(QLatin1Char(',')));
}
