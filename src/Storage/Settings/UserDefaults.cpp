/*
 * Wraps one lazily created QSettings in user scope and reads typed values from it. Writes and
 * removals sync at once, so the file on disk follows each change. Values come back from the file
 * as text after a restart. Each typed reader therefore first accepts a matching native type, then
 * parses the string strictly, and returns the caller's fallback for a missing key or anything it
 * cannot parse.
 */
#include "Storage/Settings/UserDefaults.h"

#include <QCoreApplication>
#include <memory>

namespace UserDefaults {

QSettings &store()
{
    static std::unique_ptr<QSettings> settings;
    // Created on first use and kept for the life of the process; every function here shares this
    // one cache.
    if (!settings) {
        settings = std::make_unique<QSettings>(
            QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Talvona"), QStringLiteral("Talvona"));
    }
    return *settings;
}

bool contains(const QString &key) { return store().contains(key); }

void remove(const QString &key)
{
    store().remove(key);
    store().sync();
}

void setValue(const QString &key, const QVariant &value)
{
    store().setValue(key, value);
    store().sync();
}

void sync() { store().sync(); }

bool boolValue(const QString &key, bool fallback)
{
    const QVariant v = store().value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Example: " TRUE " reads as true, "0" as false, and "yes" as the fallback.
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    return fallback;
}

int intValue(const QString &key, int fallback)
{
    const QVariant v = store().value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return v.toInt();
    bool ok = false;
    // Example: " 42" gives 42, while "4.2" fails toInt and gives the fallback.
    const int i = v.toString().trimmed().toInt(&ok);
    return ok ? i : fallback;
}

double doubleValue(const QString &key, double fallback)
{
    const QVariant v = store().value(key);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int)
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : fallback;
}

QString stringValue(const QString &key, const QString &fallback)
{
    const QVariant v = store().value(key);
    if (!v.isValid())
        return fallback;
    // A value that INI parsing split at commas comes back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QString optionalString(const QString &key, bool *present)
{
    const bool has = contains(key);
    // present may be null when only the string is wanted.
    if (present)
        *present = has;
    return has ? stringValue(key) : QString();
}

} // namespace UserDefaults
