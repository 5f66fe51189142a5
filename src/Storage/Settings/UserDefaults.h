#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

// The one settings scope of the program (~/.config/Talvona/Talvona.conf).
// Every reader of a stored preference goes through here so that all code
// shares one QSettings cache. Main thread only.
//
// INI files give back strings after a restart, so the typed readers parse
// strictly and fall back to the default on anything they do not understand.
namespace UserDefaults {

QSettings &store();

bool contains(const QString &key);
void remove(const QString &key);
void setValue(const QString &key, const QVariant &value);
void sync();

bool boolValue(const QString &key, bool fallback);
int intValue(const QString &key, int fallback);
double doubleValue(const QString &key, double fallback);
QString stringValue(const QString &key, const QString &fallback = QString());
// Absent (std::nullopt-like) is told by contains(); this returns an empty
// string both for "absent" and "stored empty".
QString optionalString(const QString &key, bool *present);

} // namespace UserDefaults
