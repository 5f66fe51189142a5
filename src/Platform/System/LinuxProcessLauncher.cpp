#include "Platform/System/LinuxProcessLauncher.h"

#include <QCoreApplication>
#include <QProcess>

bool LinuxProcessLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    // The program path and each argument reach execve() as they are.
    if (!QProcess::startDetached(program, arguments)) {
        qWarning("[Talvona] Could not start %s", qPrintable(program));
        return false;
    }
    return true;
}

void LinuxProcessLauncher::quitApplication() { QCoreApplication::quit(); }
