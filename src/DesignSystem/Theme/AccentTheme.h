#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

// The user's accent choice. current() reads the settings store on every call,
// so a changed choice shows at the next paint without any cache to refresh.
class AccentTheme
{
public:
    enum Case : quint8 { Teal, Lime };

    constexpr AccentTheme(Case value)
        : m_value(value)
    {
    }

    constexpr Case value() const { return m_value; }
    QString rawValue() const;
    quint32 hex() const;

    // Exactly "teal" or "lime"; nothing for any other text.
    static std::optional<AccentTheme> fromRawValue(const QString &raw);
    // Teal only for the stored text "teal" exactly; lime otherwise, also when absent.
    static AccentTheme current();
    static QList<AccentTheme> allCases();

    friend constexpr bool operator==(AccentTheme a, AccentTheme b) { return a.m_value == b.m_value; }

private:
    Case m_value;
};
