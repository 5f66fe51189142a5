/*
 * Reports when the configured dictation hotkey goes down or up, through onPress, onRelease and
 * isHotkeyDown, by watching a KeyEventSource. The binding is reread from user defaults under
 * prefix-derived key names on each key or flags event. syncGrab() asks the source to grab only
 * bindings that can match. handleEvent() decides for each event whether to swallow it, while press
 * and release are delivered later through queued calls, with m_isDown dropping repeats. A
 * process-wide pause count and a list of live monitors let pauseAll() and resumeAll() affect every
 * monitor at once.
 */
#include "Core/Hotkeys/HotkeyMonitor.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "Platform/Input/KeyEventSource.h"
#include "Storage/Settings/AppSettings.h"
#include "Storage/Settings/UserDefaults.h"

namespace {
constexpr quint64 kGenericModifierBits = 0x9E0000;
constexpr quint64 kFn = 0x800000;
constexpr quint64 kRightOption = 0x40;
constexpr quint64 kRightCommand = 0x10;

// Nesting count shared by all monitors. Only the first pauseAll() and the matching last
// resumeAll() touch the monitors, so two pauses need two resumes.
int s_pauseDepth = 0;
QList<HotkeyMonitor *> &liveMonitors()
{
    static QList<HotkeyMonitor *> monitors;
    return monitors;
}
} // namespace

HotkeyMonitor::HotkeyMonitor(const QString &defaultsPrefix, KeyEventSource *source, QObject *parent)
    : QObject(parent)
    , m_source(source ? source : &KeyEventSource::shared())
{
    // Without a prefix the monitor uses the plain key names and defaults to fn; prefixed monitors
    // default to no binding.
    if (defaultsPrefix.isEmpty()) {
        m_keyName = QStringLiteral("hotkey");
        m_customKeyCodeName = QStringLiteral("hotkeyCustomKeyCode");
        m_customMaskName = QStringLiteral("hotkeyCustomMask");
        m_defaultBinding = QStringLiteral("fn");
    } else {
        m_keyName = defaultsPrefix + QStringLiteral("Hotkey");
        m_customKeyCodeName = defaultsPrefix + QStringLiteral("HotkeyCustomKeyCode");
        m_customMaskName = defaultsPrefix + QStringLiteral("HotkeyCustomMask");
        m_defaultBinding = QStringLiteral("none");
    }
    liveMonitors().append(this);
}

HotkeyMonitor::~HotkeyMonitor()
{
    liveMonitors().removeAll(this);
    if (m_sourceStarted && m_source)
        m_source->setGrab(this, std::nullopt);
}

HotkeyMonitor::Binding HotkeyMonitor::currentBinding() const
{
    const QString choice = UserDefaults::stringValue(m_keyName, m_defaultBinding);
    if (choice == QLatin1String("none"))
        return { -1, 0 };
    if (choice == QLatin1String("ralt"))
        return { -1, kRightOption };
    if (choice == QLatin1String("rcmd"))
        return { -1, kRightCommand };
    if (choice == QLatin1String("fn"))
        return { -1, kFn };
    if (choice == QLatin1String("custom")) {
        // Stored signed, read as the unsigned mask.
        const qint64 mask = UserDefaults::intValue(m_customMaskName, 0);
        return { UserDefaults::intValue(m_customKeyCodeName, -1), quint64(mask) };
    }
    // An unrecognised stored choice falls back to the default binding: fn for the plain monitor,
    // nothing for prefixed ones.
    return { -1, m_defaultBinding == QLatin1String("fn") ? kFn : 0 };
}

void HotkeyMonitor::start()
{
    if (m_sourceStarted || !m_source)
        return;
    qInfo("[Talvona] HotkeyMonitor.start: opening the X11 key event source (XInput 2)");
    // On failure m_sourceStarted stays false, so a later ensureEnabled() retries start().
    if (!m_source->start()) {
        qWarning("[Talvona] HotkeyMonitor: no X11 key events — no X display, or the server lacks XInput 2?");
        if (!m_source->unavailableReason().isEmpty())
            qWarning("[Talvona] HotkeyMonitor: %s", qPrintable(m_source->unavailableReason()));
        scheduleActive(false);
        return;
    }
    m_sourceStarted = true;
    connect(m_source, &KeyEventSource::keyEvent, this, [this](const KeyEvent &event) { handleEvent(event); });
    // Settings written through the settings store move the grab at once; a
    // value written behind its back is picked up at the next key event.
    connect(&AppSettings::shared(), &AppSettings::changed, this, [this](const QString &key) {
        if (key == m_keyName || key == m_customKeyCodeName || key == m_customMaskName)
            syncGrab(currentBinding());
    });
    syncGrab(currentBinding());
    scheduleActive(true);
    qInfo("[Talvona] HotkeyMonitor.start: listening to X11 key events");
}

void HotkeyMonitor::ensureEnabled()
{
    if (!m_source)
        return;
    if (!m_sourceStarted) {
        start();
        return;
    }
    // A started source that stopped listening is re-enabled in place rather than started again,
    // which keeps the connections made in start().
    if (m_source->isListening())
        return;
    if (m_source->reenable()) {
        scheduleActive(true);
        qInfo("[Talvona] HotkeyMonitor.ensureEnabled: X11 key events resumed");
    }
}

void HotkeyMonitor::pauseAll()
{
    if (s_pauseDepth++ > 0)
        return;
    for (HotkeyMonitor *monitor : liveMonitors())
        monitor->applyPause(true);
}

void HotkeyMonitor::resumeAll()
{
    if (s_pauseDepth == 0 || --s_pauseDepth > 0)
        return;
    for (HotkeyMonitor *monitor : liveMonitors())
        monitor->applyPause(false);
}

bool HotkeyMonitor::isPaused() { return s_pauseDepth > 0; }

void HotkeyMonitor::applyPause(bool paused)
{
    if (paused) {
        // Forgetting the active chord key lets its eventual key-up pass through. The queued
        // release ends any press in progress.
        m_activeChordKeyCode = -1;
        if (m_sourceStarted && m_source)
            m_source->setGrab(this, std::nullopt);
        scheduleRelease();
    } else {
        syncGrab(currentBinding());
    }
}

HotkeyMonitor::Disposition HotkeyMonitor::handleEvent(const KeyEvent &event)
{
    if (s_pauseDepth > 0)
        return Disposition::Pass;
    switch (event.type) {
    case KeyEvent::Type::KeyDown: {
        const Binding binding = currentBinding();
        // Re-syncing here picks up binding values written without a changed() signal.
        syncGrab(binding);
        if (binding.keyCode < 0 || event.keyCode < 0)
            return Disposition::Pass;
        // Repeats of the chord key already accepted are swallowed without scheduling another
        // press.
        if (event.keyCode == m_activeChordKeyCode)
            return Disposition::Swallow;
        if (event.keyCode != binding.keyCode)
            return Disposition::Pass;
        if (binding.mask != 0) {
            // Every bit of the binding's mask must be held among the generic modifier bits. Extra
            // held modifiers do not prevent a match.
            if ((binding.mask & (event.flags & kGenericModifierBits)) != binding.mask)
                return Disposition::Pass;
        } else if (!KeyCodeNames::isFunctionKey(event.keyCode)) {
            // A bare key with no modifiers counts only when it is a function key, so ordinary
            // typing keys are never taken.
            return Disposition::Pass;
        }
        m_activeChordKeyCode = event.keyCode;
        schedulePress();
        return Disposition::Swallow;
    }
    case KeyEvent::Type::KeyUp:
        // Only the key-up of the chord this monitor accepted is swallowed; other key-ups pass.
        if (event.keyCode < 0 || event.keyCode != m_activeChordKeyCode)
            return Disposition::Pass;
        m_activeChordKeyCode = -1;
        scheduleRelease();
        return Disposition::Swallow;
    case KeyEvent::Type::FlagsChanged: {
        const Binding binding = currentBinding();
        syncGrab(binding);
        if (binding.keyCode < 0) {
            // Modifier-only bindings press while all mask bits are held and release otherwise. An
            // empty mask never presses, and the event itself is always passed on.
            const bool down = binding.mask != 0 && (event.flags & binding.mask) == binding.mask;
            if (down)
                schedulePress();
            else
                scheduleRelease();
            return Disposition::Pass;
        }
        if (m_activeChordKeyCode == -1)
            return Disposition::Pass;
        if ((event.flags & binding.mask) == binding.mask)
            return Disposition::Pass;
        // A required modifier went up while the chord key is still down; its
        // repeats and key-up stay swallowed.
        scheduleRelease();
        return Disposition::Pass;
    }
    }
    return Disposition::Pass;
}

void HotkeyMonitor::syncGrab(const Binding &binding)
{
    if (!m_sourceStarted || !m_source || s_pauseDepth > 0)
        return;
    // Only a binding that can match at all is worth keeping from the
    // focused window.
    const bool chord = binding.keyCode >= 0
        && ((binding.mask != 0 && (binding.mask & ~kGenericModifierBits) == 0)
            || (binding.mask == 0 && KeyCodeNames::isFunctionKey(binding.keyCode)));
    // A grab is requested only for chords whose mask holds nothing but generic modifier bits, or
    // for bare function keys. These are the same bindings the KeyDown path can accept.
    if (chord)
        m_source->setGrab(this, KeyEventSource::Chord { binding.keyCode, binding.mask });
    else
        m_source->setGrab(this, std::nullopt);
}

void HotkeyMonitor::schedulePress()
{
    // Queued, so the callbacks run after handleEvent() has returned its disposition.
    QMetaObject::invokeMethod(this, &HotkeyMonitor::deliverPress, Qt::QueuedConnection);
}

void HotkeyMonitor::scheduleRelease()
{
    QMetaObject::invokeMethod(this, &HotkeyMonitor::deliverRelease, Qt::QueuedConnection);
}

void HotkeyMonitor::deliverPress()
{
    // m_isDown collapses repeated presses into one. A press queued before a pause is dropped if it
    // arrives while paused.
    if (m_isDown || s_pauseDepth > 0)
        return;
    m_isDown = true;
    m_isHotkeyDown = true;
    Q_EMIT isHotkeyDownChanged();
    if (onPress)
        onPress();
}

void HotkeyMonitor::deliverRelease()
{
    // Releases are delivered even while paused, so a hotkey held when pauseAll() ran still gets
    // its release.
    if (!m_isDown)
        return;
    m_isDown = false;
    m_isHotkeyDown = false;
    Q_EMIT isHotkeyDownChanged();
    if (onRelease)
        onRelease();
}

void HotkeyMonitor::scheduleActive(bool active)
{
    QMetaObject::invokeMethod(
        this,
        [this, active] {
            if (m_isActive == active)
                return;
            m_isActive = active;
            Q_EMIT isActiveChanged();
        },
        Qt::QueuedConnection);
}
