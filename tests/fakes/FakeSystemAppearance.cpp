/*
 * Answers appearance questions from a stored flag and logs each question; setDark() emits
 * darkChanged() only when the value changes.
 */
#include "FakeSystemAppearance.h"

FakeSystemAppearance::FakeSystemAppearance(bool dark, QObject *parent)
    : SystemAppearance(parent)
    , m_dark(dark)
{
}

bool FakeSystemAppearance::isDark() const
{
    m_calls << QStringLiteral("isDark");
    return m_dark;
}

QString FakeSystemAppearance::source() const
{
    m_calls << QStringLiteral("source");
    return QStringLiteral("fake");
}

void FakeSystemAppearance::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged(dark);
}
