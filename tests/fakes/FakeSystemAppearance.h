#pragma once

#include "Platform/System/SystemAppearance.h"

#include <QStringList>

// Stands in for the desktop in tests: the test sets the appearance; every
// question asked of it is recorded.
class FakeSystemAppearance : public SystemAppearance
{
    Q_OBJECT

public:
    explicit FakeSystemAppearance(bool dark = false, QObject *parent = nullptr);

    bool isDark() const override;
    QString source() const override;

    void setDark(bool dark);
    // "isDark;isDark;..." in call order.
    QString calls() const { return m_calls.join(QLatin1Char(';')); }

private:
    bool m_dark;
    mutable QStringList m_calls;
};
