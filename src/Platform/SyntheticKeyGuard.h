#pragma once

#include <QObject>

// Marks the key events this program injects itself (the synthetic paste), so
// that no hotkey monitor takes them for the user's keys.
//
// The paste code wraps its injected events in a Scope and makes sure they
// have reached the display server (XSync on its connection) before the scope
// ends. When the scope ends, the key event source first reads everything the
// server has sent it up to that moment, while the guard is still raised, so
// every injected event is seen as ours however late the main loop gets to it.
//
// Events of the display server's synthetic (XTest) keyboard are ignored
// anyway; the guard also covers test sessions, where that keyboard stands in
// for a real one. Main thread only.
class SyntheticKeyGuard : public QObject
{
    Q_OBJECT

public:
    static SyntheticKeyGuard &shared();

    void begin();
    void end();
    bool isActive() const { return m_depth > 0; }

    class Scope
    {
    public:
        Scope() { SyntheticKeyGuard::shared().begin(); }
        ~Scope() { SyntheticKeyGuard::shared().end(); }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
    };

Q_SIGNALS:
    // Emitted by end() while the guard is still raised; listeners read the
    // events already sent to them (direct connections only).
    void settling();

private:
    SyntheticKeyGuard() = default;
    int m_depth = 0;
};
