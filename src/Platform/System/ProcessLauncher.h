#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Starts other programs and ends this one. Programs get their arguments as a
// list; nothing passes through a shell.
class ProcessLauncher
{
public:
    virtual ~ProcessLauncher();

    // Starts `program` detached from this process; false when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
    // Ends this application through its event loop.
    virtual void quitApplication() = 0;

    // The process-wide launcher: the Linux one unless another was installed
    // before first use (see Platform/Seam.h).
    static ProcessLauncher &shared();
    static void install(std::unique_ptr<ProcessLauncher> launcher);
};
