#pragma once

#include "Platform/System/SystemSettingsOpener.h"

#include <QStringList>

// Test double: records "open:<pane>" for every call.
class FakeSystemSettingsOpener final : public SystemSettingsOpener
{
public:
    void open(SettingsPane pane) override;

    QString calls() const;
    void clearCalls();

private:
    QStringList m_calls;
};
