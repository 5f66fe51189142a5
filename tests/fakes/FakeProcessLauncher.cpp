/*
 * Records launch and quit requests as strings in call order, for calls() to join with ';'.
 */
#include "FakeProcessLauncher.h"

bool FakeProcessLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    // For program x with arguments a and b this records "start:x|a|b".
    m_calls << (QStringList { QStringLiteral("start:") + program } + arguments).join(QLatin1Char('|'));
    return m_startSucceeds;
}

void FakeProcessLauncher::quitApplication() { m_calls << QStringLiteral("quit"); }

void FakeProcessLauncher::setStartSucceeds(bool succeeds) { m_startSucceeds = succeeds; }

QString FakeProcessLauncher::calls() const { return m_calls.join(QLatin1Char(';')); }

void FakeProcessLauncher::clearCalls() { m_calls.clear(); }
