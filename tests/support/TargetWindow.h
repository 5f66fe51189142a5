#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Drives the paste_target_window helper process (a focused text field of a
// separate X11 client). Waits run the event loop, so this process can serve
// clipboard requests meanwhile.
class TargetWindow
{
public:
    TargetWindow() = default;
    ~TargetWindow();
    TargetWindow(const TargetWindow &) = delete;
    TargetWindow &operator=(const TargetWindow &) = delete;

    // Starts the window and waits until it has the keyboard focus.
    bool start(const QStringList &arguments = {});
    // One command, one reply line (empty on time-out).
    QByteArray request(const QByteArray &command);

    QString text();
    QStringList chords();
    void clear();
    // Puts these formats on the clipboard, owned by the helper process.
    void setClipboard(const QList<QPair<QString, QByteArray>> &formats);
    // The clipboard as the helper process reads it; absent formats are null.
    QList<QByteArray> clipboard(const QStringList &formats);
    qint64 pid() const { return m_process.processId(); }

private:
    QByteArray readLine(int timeoutMs);

    QProcess m_process;
    QByteArray m_buffer;
};
