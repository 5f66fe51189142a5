#pragma once

#include <QByteArray>
#include <QList>

// Presses keys through the X server's XTest extension on a connection of its
// own, the way a test session stands in for a keyboard. Keys are named by
// keysym ("Control_R", "k"). Every call returns once the server has
// processed it.
class XTestKeys
{
public:
    XTestKeys();
    ~XTestKeys();

    bool isOpen() const { return m_display != nullptr; }

    void press(const char *keysym);
    void release(const char *keysym);
    void tap(const char *keysym);
    // Lets go of everything this object still holds.
    void releaseAll();
    // Turns Caps Lock and Num Lock off again.
    void clearLocks();

    // Passive grab of keysym with exactly these core modifier states on the
    // root window, as another program holding a shortcut would.
    void grabAsOtherProgram(const char *keysym, const QList<unsigned> &states);
    void ungrabAsOtherProgram(const char *keysym);

    // True once a window manager has announced itself on the root window.
    bool windowManagerRunning() const;

    static constexpr unsigned kShiftMask = 1u << 0;
    static constexpr unsigned kControlMask = 1u << 2;

private:
    unsigned keycode(const char *keysym) const;
    void send(unsigned keycode, bool down);

    struct _XDisplay *m_display = nullptr;
    QList<unsigned> m_held;
};
