#pragma once

#include "Platform/System/ReachabilitySource.h"

#include <QStringList>

// Test double: records "start" and sends the updates a test pushes.
class FakeReachabilitySource final : public ReachabilitySource
{
    Q_OBJECT

public:
    using ReachabilitySource::ReachabilitySource;

    void start() override;
    void push(bool usable);

    // How many receivers listen to pathUpdated().
    int subscriberCount() const;
    QString calls() const;

private:
    QStringList m_calls;
};
