#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// An application as its top-level window names it (X11 WM_CLASS).
struct AppWindowClass
{
    QString instance; // res_name
    QString className; // res_class
    bool operator==(const AppWindowClass &) const = default;
};

// The applications with a window on the desktop and the one in front.
struct RunningAppsState
{
    QList<AppWindowClass> running; // one entry per class, in the desktop's window order
    std::optional<AppWindowClass> frontmost;
    bool operator==(const RunningAppsState &) const = default;
};

// Which applications have windows and which one is in front, followed
// through the window manager's change events. The display is read on a
// thread of its own; everything arrives on the main thread.
class RunningApps : public QObject
{
    Q_OBJECT

public:
    // The process-wide instance: EWMH on X11 unless another was installed
    // before first use (see Platform/Seam.h).
    static RunningApps &shared();
    static void install(std::unique_ptr<RunningApps> apps);

    // Starts following the desktop; returns at once. Harmless when running.
    virtual void start() = 0;
    // As last delivered; empty before the first delivery or without X11.
    virtual RunningAppsState current() const = 0;

Q_SIGNALS:
    // Main thread. changed() comes first, then any launched() and activated().
    void changed(const RunningAppsState &state);
    // A window of an application that had none appeared.
    void launched(const AppWindowClass &app);
    // Another window came to the front.
    void activated(const AppWindowClass &app);

protected:
    explicit RunningApps(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
