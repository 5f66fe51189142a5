#pragma once

#include "Platform/Input/KeyEventSource.h"
#include "Platform/Input/X11KeyTable.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

class QSocketNotifier;
struct _XDisplay;
union _XEvent;

// Global key events from XInput2 raw key events on the root window, read on
// the main thread from a connection of our own. Slave keyboards count, the
// server's synthetic (XTest) keyboard too, as keys other programs inject
// stand for the user's; only the keys this program injects itself, while the
// SyntheticKeyGuard is raised, are ignored. Chords are swallowed with passive key
// grabs on the root window, one per modifier state that matches, so every
// lock-key combination is covered; a chord another client already holds is
// only listened to.
class X11KeyEventSource : public KeyEventSource
{
    Q_OBJECT

public:
    struct Options
    {
        // Empty: the DISPLAY of the environment.
        QByteArray displayName;
    };

    explicit X11KeyEventSource(QObject *parent = nullptr);
    explicit X11KeyEventSource(Options options, QObject *parent = nullptr);
    ~X11KeyEventSource() override;

    bool start() override;
    bool isListening() const override { return m_listening; }
    bool reenable() override;
    QString unavailableReason() const override { return m_reason; }
    void setGrab(const void *owner, std::optional<Chord> chord) override;

    // Reads every event the server has sent us up to now (one round trip).
    void settle();

private:
    bool open();
    void close();
    bool selectEvents();
    void drain();
    void scheduleDrain();
    void handle(_XEvent &event);
    void handleRawKey(int deviceId, int keycode, bool press, bool serverRepeat, unsigned long time);
    void refreshDevices();
    void rebuildKeymap();
    void applyGrabs(bool force);
    quint64 currentFlags() const;

    Options m_options;
    _XDisplay *m_display = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    QString m_reason;
    bool m_listening = false;
    bool m_draining = false;
    bool m_drainQueued = false;
    int m_xiOpcode = -1;
    bool m_hasXkb = false;
    int m_xkbEventBase = -1;

    X11KeyTable m_table;
    QSet<int> m_keyboards;
    QSet<int> m_syntheticKeyboards;
    QSet<int> m_down;
    bool m_capsLocked = false;

    QHash<const void *, Chord> m_wanted;
    QHash<int, QSet<unsigned>> m_grabbed;
    bool m_loggedListenOnly = false;
    int m_settleHook = 0;
};
