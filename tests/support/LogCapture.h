/*
 * Installs itself as Qt's message handler for its lifetime and appends each message text to a
 * mutex-guarded list. The previous handler is put back on destruction, and messages are not passed
 * on to it meanwhile.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects the program's log lines while it is alive, so tests can check
// what was (and was not) logged.
class LogCapture
{
public:
    LogCapture()
    {
        // A single static pointer names the capture that receives messages; a newer capture
        // replaces an older one.
        instance() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &l : lines())
            if (l.startsWith(prefix))
                out << l;
        return out;
    }

private:
    static LogCapture *&instance()
    {
        static LogCapture *current = nullptr;
        return current;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (LogCapture *c = instance()) {
            // The lock lets messages logged from other threads append while a test reads lines().
            QMutexLocker lock(&c->m_mutex);
            c->m_lines << msg;
        }
    }
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
