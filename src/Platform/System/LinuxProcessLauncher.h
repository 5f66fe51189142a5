/*
 * Declares the Linux launcher: detached process start through QProcess and application quit.
 */
#pragma once

#include "Platform/System/ProcessLauncher.h"

class LinuxProcessLauncher final : public ProcessLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments) override;
    void quitApplication() override;
};
