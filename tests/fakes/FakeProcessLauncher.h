#pragma once

#include "Platform/System/ProcessLauncher.h"

// Test double: records "start:<program>|<arg>|<arg>..." and "quit".
class FakeProcessLauncher final : public ProcessLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override;
    void quitApplication() override;

    // What startDetached() answers from now on.
    void setStartSucceeds(bool succeeds);

    QString calls() const;
    void clearCalls();

private:
    bool m_startSucceeds = true;
    QStringList m_calls;
};
