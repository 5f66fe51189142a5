#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Shows a local file in the desktop's file manager with the file selected,
// or, when no file manager answers for that, opens the folder that holds it.
// Never waits on the interface thread: the answer comes later through `done`.
class FileRevealer : public QObject
{
    Q_OBJECT

public:
    // The process-wide instance (org.freedesktop.FileManager1 on the session
    // bus), unless another was installed before first use (see Platform/Seam.h).
    static FileRevealer &shared();
    static void install(std::unique_ptr<FileRevealer> revealer);

    // `done(true)` once the file manager or the folder opener took it.
    virtual void reveal(const QString &path, std::function<void(bool)> done = {}) = 0;

protected:
    explicit FileRevealer(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
