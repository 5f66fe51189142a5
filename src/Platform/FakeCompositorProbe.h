#pragma once

#include "Platform/CompositorProbe.h"

#include <QStringList>

// Stands in for the desktop in tests: the test says whether it composites;
// every question is recorded.
class FakeCompositorProbe : public CompositorProbe
{
public:
    explicit FakeCompositorProbe(bool compositing = true)
        : compositing(compositing)
    {
    }

    bool isCompositing() const override
    {
        m_calls << QStringLiteral("isCompositing");
        return compositing;
    }

    // "isCompositing;..." in call order.
    QString calls() const { return m_calls.join(QLatin1Char(';')); }

    bool compositing;

private:
    mutable QStringList m_calls;
};
