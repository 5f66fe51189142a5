/*
 * Records one hotkey from the session-wide key event source while one of our windows has focus,
 * and hands it to the callback given to start. FlagsChanged events build up a modifier-only
 * binding, which is taken when every modifier is up again, and KeyDown events give a chord or a
 * lone function key. An application-wide event filter keeps the presses from our widgets while
 * recording. After a key ends the capture, the filter stays up until the first press stamped later
 * than that key. start must precede the rest, and stop or the destructor removes the filter.
 */
#include "Core/Hotkeys/HotkeyRecorder.h"

#include "Core/Hotkeys/KeyCodeNames.h"
#include "Platform/Input/KeyEventSource.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStringList>

namespace {

constexpr int kEscape = 53;
constexpr quint64 kFn = 0x800000;
constexpr quint64 kControl = 0x40000;
constexpr quint64 kRightControl = 0x2000;

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

// With no ownsFocus given, any focused window of the application counts, so keys typed into other
// programs are ignored.
HotkeyRecorder::HotkeyRecorder(KeyEventSource *source, std::function<bool()> ownsFocus, QObject *parent)
    : QObject(parent)
    , m_source(source ? source : &KeyEventSource::shared())
    , m_ownsFocus(ownsFocus ? std::move(ownsFocus) : [] { return QGuiApplication::focusWindow() != nullptr; })
{
}

HotkeyRecorder::~HotkeyRecorder() { stop(); }

void HotkeyRecorder::start(std::function<void(const CapturedHotkey &)> onCaptured)
{
    // A second start while recording keeps the first callback and discards the new one.
    if (m_isRecording)
        return;
    m_onCaptured = std::move(onCaptured);
    setCapturedLabel(QString());
    setNeedsModifierHint(false);
    m_peakDeviceMask = 0;
    m_sawKeyDown = false;
    m_swallowUntil.reset();
    m_isRecording = true;
    Q_EMIT isRecordingChanged();

    // A source that fails to start only logs a warning; recording still begins and simply sees no
    // events.
    if (!m_source->start())
        qWarning("[Talvona] HotkeyRecorder: no key events: %s", qPrintable(m_source->unavailableReason()));
    m_connection = connect(m_source, &KeyEventSource::keyEvent, this, &HotkeyRecorder::handleEvent);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

void HotkeyRecorder::stop()
{
    endCapture();
    m_swallowUntil.reset();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void HotkeyRecorder::finish(quint32 lastKeyTime)
{
    endCapture();
    m_swallowUntil = lastKeyTime;
}

void HotkeyRecorder::endCapture()
{
    // Disconnecting an empty connection does nothing, so this may run when the signal was never
    // connected or is already disconnected.
    disconnect(m_connection);
    if (m_isRecording) {
        m_isRecording = false;
        Q_EMIT isRecordingChanged();
    }
}

bool HotkeyRecorder::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    // The first check below wraps safely: with m_swallowUntil 1000, a press stamped 1000 gives 0
    // and is still held back, while 1001 gives 1, stops the recorder and passes. A difference
    // taken as qint32 stays correct across the 32-bit rollover.
    const auto *key = static_cast<QKeyEvent *>(event);
    // After a key ended the capture, only events stamped up to it are held
    // back; the first later one lifts the filter.
    if (!m_isRecording && (!m_swallowUntil || qint32(quint32(key->timestamp()) - *m_swallowUntil) > 0)) {
        stop();
        return QObject::eventFilter(watched, event);
    }
    // The key presses belong to the capture, not to the focused widget or
    // its shortcuts.
    if (type != QEvent::KeyRelease && !isModifierKey(key->key())) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void HotkeyRecorder::handleEvent(const KeyEvent &event)
{
    // The source reports keys from the whole session, so only events typed while our windows own
    // focus are taken.
    if (!m_isRecording || !m_ownsFocus())
        return;
    if (event.type == KeyEvent::Type::FlagsChanged)
        handleFlags(event.flags);
    else if (event.type == KeyEvent::Type::KeyDown)
        handleKeyDown(event);
}

void HotkeyRecorder::handleFlags(quint64 flags)
{
    // The peak keeps the union of every device bit seen since the last all-up state, so releasing
    // keys one by one does not shrink it.
    m_peakDeviceMask |= flags & deviceModifierBits;
    if ((flags & deviceModifierBits) != 0)
        return;
    // Every modifier is up: what was held in between is the hotkey, unless
    // another key went down meanwhile.
    if (!m_sawKeyDown && m_peakDeviceMask != 0) {
        // Example: Right Alt held with Left Super, then both released, gives mask bits 0x40 and
        // 0x8 and the label "Right Alt + Left Super".
        const CapturedHotkey captured { -1, m_peakDeviceMask, modifierLabelForDeviceMask(m_peakDeviceMask) };
        setCapturedLabel(captured.label);
        // The recorder stops before the callback runs, so the callback may call start again.
        stop();
        m_peakDeviceMask = 0;
        m_sawKeyDown = false;
        if (m_onCaptured)
            m_onCaptured(captured);
        return;
    }
    m_peakDeviceMask = 0;
    m_sawKeyDown = false;
}

void HotkeyRecorder::handleKeyDown(const KeyEvent &event)
{
    if (event.isRepeat)
        return;
    if (event.keyCode == kEscape) {
        finish(event.serverTime);
        return;
    }
    // This is set before the unbindable-key check, so even a key without a code spoils a
    // modifier-only capture.
    m_sawKeyDown = true;
    // A key without a Mac counterpart cannot be bound.
    if (event.keyCode < 0)
        return;
    const quint64 generic = event.flags & genericModifierBits;
    // A plain letter goes nowhere: the hint is raised and recording goes on until a bindable
    // chord, Esc or a modifier-only release.
    if (generic == 0 && !KeyCodeNames::isFunctionKey(event.keyCode)) {
        setNeedsModifierHint(true);
        return;
    }
    setNeedsModifierHint(false);
    const QString modifiers = modifierLabelForGenericMask(generic);
    const QString key = KeyCodeNames::label(event.keyCode);
    // Example: Ctrl with P gives keyCode 35, mask kControl and the label "Ctrl P"; F5 alone gives
    // mask 0 and the label "F5".
    const CapturedHotkey captured { event.keyCode, generic,
        modifiers.isEmpty() ? key : modifiers + QLatin1Char(' ') + key };
    setCapturedLabel(captured.label);
    // finish comes before the callback so the Qt copy of this press, which may arrive later, is
    // still held back by the filter.
    finish(event.serverTime);
    if (m_onCaptured)
        m_onCaptured(captured);
}

QString HotkeyRecorder::modifierLabelForGenericMask(quint64 mask)
{
    using KeyCodeNames::pcWord;
    QStringList parts;
    // Glyphs that have no entry in the wording table, such as ⇧, are shown as they stand.
    if (mask & kFn)
        parts << pcWord(QStringLiteral("Fn"));
    // The Fn role rides on Right Control, which names this Control already.
    if ((mask & kControl) && !(mask & kFn))
        parts << pcWord(QStringLiteral("⌃"));
    if (mask & 0x80000)
        parts << pcWord(QStringLiteral("⌥"));
    if (mask & 0x20000)
        parts << pcWord(QStringLiteral("⇧"));
    if (mask & 0x100000)
        parts << pcWord(QStringLiteral("⌘"));
    // Mac glyphs ran together; PC key names need a separator.
    return parts.join(QLatin1Char('+'));
}

QString HotkeyRecorder::modifierLabelForDeviceMask(quint64 mask)
{
    using KeyCodeNames::pcWord;
    const QString right = QStringLiteral("Right ");
    const QString left = QStringLiteral("Left ");
    QStringList parts;
    if (mask & kFn)
        parts << pcWord(QStringLiteral("Fn"));
    if (mask & 0x40)
        parts << right + pcWord(QStringLiteral("⌥"));
    if (mask & 0x20)
        parts << left + pcWord(QStringLiteral("⌥"));
    if (mask & 0x10)
        parts << right + pcWord(QStringLiteral("⌘"));
    if (mask & 0x8)
        parts << left + pcWord(QStringLiteral("⌘"));
    if (mask & 0x4)
        parts << right + pcWord(QStringLiteral("⇧"));
    if (mask & 0x2)
        parts << left + pcWord(QStringLiteral("⇧"));
    // Right Control is the key that carries Fn: name it once.
    if ((mask & kRightControl) && !(mask & kFn))
        parts << right + pcWord(QStringLiteral("⌃"));
    if (mask & 0x1)
        parts << left + pcWord(QStringLiteral("⌃"));
    if (mask & 0x10000)
        parts << QStringLiteral("⇪");
    // When no listed bit is set, the mask is shown in hex; a zero mask gives "0x0".
    if (parts.isEmpty())
        return QString::asprintf("0x%llx", static_cast<unsigned long long>(mask));
    return parts.join(QStringLiteral(" + "));
}

void HotkeyRecorder::setCapturedLabel(const QString &label)
{
    if (m_capturedLabel == label)
        return;
    m_capturedLabel = label;
    Q_EMIT capturedLabelChanged();
}

void HotkeyRecorder::setNeedsModifierHint(bool value)
{
    if (m_needsModifierHint == value)
        return;
    m_needsModifierHint = value;
    Q_EMIT needsModifierHintChanged();
}
