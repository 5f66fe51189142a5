/*
 * Keeps one RunningAppsState that the test edits; each change emits changed() with the whole
 * state, and launch() and activate() then also emit their own event.
 */
#include "FakeRunningApps.h"

FakeRunningApps::FakeRunningApps(QObject *parent)
    : RunningApps(parent)
{
}

void FakeRunningApps::setRunning(const QStringList &classes)
{
    m_state.running.clear();
    for (const QString &c : classes)
        m_state.running.append(app(c));
    Q_EMIT changed(m_state);
}

void FakeRunningApps::setFrontmost(const QString &className)
{
    m_state.frontmost = className.isEmpty() ? std::nullopt : std::optional<AppWindowClass>(app(className));
    Q_EMIT changed(m_state);
}

void FakeRunningApps::launch(const QString &className)
{
    // Launching a class that already runs adds no second entry, but still emits both signals.
    if (!m_state.running.contains(app(className)))
        m_state.running.append(app(className));
    Q_EMIT changed(m_state);
    Q_EMIT launched(app(className));
}

void FakeRunningApps::activate(const QString &className)
{
    m_state.frontmost = app(className);
    Q_EMIT changed(m_state);
    Q_EMIT activated(app(className));
}
