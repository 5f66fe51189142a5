#pragma once

#include "Platform/Windows/RunningApps.h"

// Stands in for the desktop's windows: the test says which applications run
// and which is in front, and raises launch and activation events.
class FakeRunningApps : public RunningApps
{
    Q_OBJECT

public:
    explicit FakeRunningApps(QObject *parent = nullptr);

    void start() override { }
    RunningAppsState current() const override { return m_state; }

    // Windows of these WM_CLASS classes (the instance in lower case).
    void setRunning(const QStringList &classes);
    // The class in front; empty: nothing.
    void setFrontmost(const QString &className);
    // A window of this class appears (and runs from now on).
    void launch(const QString &className);
    // A window of this class comes to the front.
    void activate(const QString &className);

private:
    static AppWindowClass app(const QString &className) { return { className.toLower(), className }; }

    RunningAppsState m_state;
};
