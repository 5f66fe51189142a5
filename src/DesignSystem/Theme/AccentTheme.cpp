/*
 * Maps the two accent cases to their stored text and colour values, and back again. Any text other
 * than the two exact strings yields no case.
 */
#include "DesignSystem/Theme/AccentTheme.h"

#include "Storage/Settings/AppSettings.h"

QString AccentTheme::rawValue() const { return m_value == Teal ? QStringLiteral("teal") : QStringLiteral("lime"); }

quint32 AccentTheme::hex() const { return m_value == Teal ? 0x80CBC4u : 0xA8CC5Au; }

std::optional<AccentTheme> AccentTheme::fromRawValue(const QString &raw)
{
    // The comparison is case-sensitive, so "Teal" gives nothing.
    if (raw == QLatin1String("teal"))
        return AccentTheme(Teal);
    if (raw == QLatin1String("lime"))
        return AccentTheme(Lime);
    return std::nullopt;
}

AccentTheme AccentTheme::current()
{
    return AppSettings::shared().themeColor() == QLatin1String("teal") ? AccentTheme(Teal) : AccentTheme(Lime);
}

QList<AccentTheme> AccentTheme::allCases() { return { AccentTheme(Teal), AccentTheme(Lime) }; }
