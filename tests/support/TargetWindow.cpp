/*
 * Talks to a helper process over its stdin and stdout, one command line in and one reply line out.
 * start waits for a READY line, and request pairs a write with readLine. text, chords, clear,
 * setClipboard and clipboard build commands and parse replies, carrying binary data in base64.
 * Bytes read past the first newline stay in m_buffer for the next readLine. The destructor asks
 * the helper to quit and kills it if it has not ended within five seconds.
 */
#include "TargetWindow.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

#ifndef PASTE_TARGET_WINDOW
#error "PASTE_TARGET_WINDOW must name the helper executable"
#endif

TargetWindow::~TargetWindow()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    // A helper that ignores "quit" for 5 s is killed, so the test run cannot hang on it.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool TargetWindow::start(const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PASTE_TARGET_WINDOW), arguments);
    if (!m_process.waitForStarted(10000))
        return false;
    return readLine(20000) == "READY";
}

QByteArray TargetWindow::readLine(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QSignalSpy spy(&m_process, &QProcess::readyReadStandardOutput);
    // Loops until a whole line is buffered. An expired deadline, or a process that has ended
    // without sending a full line, gives an empty result.
    while (!m_buffer.contains('\n')) {
        m_buffer += m_process.readAllStandardOutput();
        if (m_buffer.contains('\n'))
            break;
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return QByteArray();
        // Waiting on the spy runs the event loop until output arrives or the remaining time
        // passes, never for less than 1 ms.
        spy.wait(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    const int end = int(m_buffer.indexOf('\n'));
    const QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    return line;
}

QByteArray TargetWindow::request(const QByteArray &command)
{
    m_process.write(command + '\n');
    return readLine(20000);
}

QString TargetWindow::text()
{
    const QByteArray line = request("text");
    // Only a reply starting "TEXT " is decoded; a time-out or any other reply yields the
    // placeholder.
    return line.startsWith("TEXT ") ? QString::fromUtf8(QByteArray::fromBase64(line.mid(5)))
                                    : QStringLiteral("<no reply>");
}

QStringList TargetWindow::chords()
{
    const QByteArray line = request("keys");
    // Drops the first five bytes of the reply. An empty remainder gives an empty list rather than
    // one empty item; "ctrl+v,Return" after the prefix gives two chords.
    const QString list = QString::fromUtf8(line.mid(5));
    return list.isEmpty() ? QStringList() : list.split(QLatin1Char(','));
}

void TargetWindow::clear() { request("clear"); }

void TargetWindow::setClipboard(const QList<QPair<QString, QByteArray>> &formats)
{
    QByteArray command = "setclip";
    // Each format adds " name=base64", so {"text/plain", "hi"} gives "setclip text/plain=aGk=".
    for (const auto &[format, bytes] : formats)
        command += ' ' + format.toUtf8() + '=' + bytes.toBase64();
    request(command);
}

QList<QByteArray> TargetWindow::clipboard(const QStringList &formats)
{
    const QByteArray line = request("getclip " + formats.join(QLatin1Char(' ')).toUtf8());
    QList<QByteArray> values;
    const QList<QByteArray> words = line.split(' ');
    // Word 0 is the reply's leading word and is skipped. Each later word is name=value, where "-"
    // marks an absent format and becomes a null QByteArray.
    for (int i = 1; i < words.size(); ++i) {
        const QByteArray value = words[i].mid(words[i].indexOf('=') + 1);
        values << (value == "-" ? QByteArray() : QByteArray::fromBase64(value));
    }
    return values;
}
