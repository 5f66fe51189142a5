/*
 * Wraps QClipboard for the CLIPBOARD selection. snapshot copies the real formats, setText installs
 * a tracked mime object that notes when it is served, holdsOurText and ourTextRead report on it,
 * and restore puts a snapshot back. On X11, prepare queues its callback and appends nothing to a
 * property on a hidden window. The native event filter spots the resulting PropertyNotify and
 * queues finishPrepare, which runs every queued callback. If no such event arrives, a 250 ms
 * single-shot timer runs them anyway.
 */
#include "Platform/QtClipboard.h"

#include "Platform/X11WindowInfo.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QWindow>
#include <QtDebug>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xproto.h>

namespace {

// Our pasted text; notes when another program fetches it (Qt serves X11
// selection requests through retrieveData()).
class TrackedMimeData : public QMimeData
{
public:
    // The flag is shared with QtClipboard::m_oursRead, so it can still be read after Qt deletes
    // this object.
    explicit TrackedMimeData(std::shared_ptr<bool> read)
        : m_read(std::move(read))
    {
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        *m_read = true;
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<bool> m_read;
};

// Names the X11 clipboard lists besides real formats; they are answered by
// the owner itself and are not content.
bool isSelectionMetaTarget(const QString &format)
{
    // The match is exact and case-sensitive.
    static const QSet<QString> names{QStringLiteral("TARGETS"),         QStringLiteral("MULTIPLE"),
                                     QStringLiteral("TIMESTAMP"),       QStringLiteral("SAVE_TARGETS"),
                                     QStringLiteral("DELETE"),          QStringLiteral("INCR"),
                                     QStringLiteral("INSERT_PROPERTY"), QStringLiteral("INSERT_SELECTION"),
                                     // Qt's own decoded image, made from the real image formats.
                                     QStringLiteral("application/x-qt-image")};
    return names.contains(format);
}

// How long prepare() waits for the timestamp before running its callbacks anyway.
constexpr int kPrepareTimeoutMs = 250;

} // namespace

QtClipboard::QtClipboard()
{
    // Only with the xcb platform and an open display; otherwise prepare() calls back at once.
    m_onX11 = QGuiApplication::platformName() == QLatin1String("xcb") && X11WindowInfo::display();
    m_prepareTimeout.setSingleShot(true);
    m_prepareTimeout.setInterval(kPrepareTimeoutMs);
    connect(&m_prepareTimeout, &QTimer::timeout, this, [this] {
        qWarning() << "[Talvona] clipboard: no fresh X11 timestamp arrived; taking the clipboard anyway";
        finishPrepare();
    });
    if (m_onX11) {
        m_timeWindow = std::make_unique<QWindow>();
        // create() makes the native window without showing it, which winId() needs.
        m_timeWindow->create();
        // False asks the server to create the atom when it does not exist yet.
        m_timeAtom = XInternAtom(X11WindowInfo::display(), "_TALVONA_CLIPBOARD_TIME", False);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

QtClipboard::~QtClipboard()
{
    // The application object may already be gone when this is destroyed.
    if (m_onX11 && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

Clipboard::Snapshot QtClipboard::snapshot()
{
    Snapshot snap;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // No clipboard data gives an empty snapshot.
    if (!data)
        return snap;
    for (const QString &format : data->formats()) {
        if (!isSelectionMetaTarget(format))
            snap.formats.append({format, data->data(format)});
    }
    return snap;
}

void QtClipboard::prepare(std::function<void()> ready)
{
    if (!m_onX11) {
        ready();
        return;
    }
    m_waiting.push_back(std::move(ready));
    // Only the first waiter sends the request; later ones join the same round and run at the same
    // finishPrepare.
    if (m_waiting.size() > 1)
        return;
    Display *dpy = X11WindowInfo::display();
    // Appending nothing still makes the server report a PropertyNotify with its current time.
    XChangeProperty(dpy, m_timeWindow->winId(), m_timeAtom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(dpy);
    m_prepareTimeout.start();
}

bool QtClipboard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_waiting.empty() || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Masking with 0x7f drops the bit X sets on events delivered through SendEvent.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
    // The filter always returns false, so Qt still handles the event and records its time.
    if (notify->window == m_timeWindow->winId() && notify->atom == m_timeAtom) {
        // Qt takes the event's time after the filters ran; continue after that.
        QMetaObject::invokeMethod(this, &QtClipboard::finishPrepare, Qt::QueuedConnection);
    }
    return false;
}

void QtClipboard::finishPrepare()
{
    m_prepareTimeout.stop();
    // The list is taken before the callbacks run, so a callback that calls prepare() again starts
    // a new round with its own request.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto &ready : waiting)
        ready();
}

void QtClipboard::setText(const QString &text)
{
    // A fresh flag per text, so reads of earlier text do not count.
    m_oursRead = std::make_shared<bool>(false);
    auto *data = new TrackedMimeData(m_oursRead);
    data->setText(text);
    // The QPointer turns null once Qt deletes the data, and holdsOurText() then gives false.
    m_ours = data;
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

bool QtClipboard::holdsOurText() const
{
    // Compares object identity, not content.
    return m_ours && QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) == m_ours.data();
}

bool QtClipboard::ourTextRead() const
{
    return m_oursRead && *m_oursRead;
}

void QtClipboard::restore(const Snapshot &snapshot)
{
    // Forgets our text first, so holdsOurText() and ourTextRead() give false afterwards.
    m_ours.clear();
    m_oursRead.reset();
    // An empty snapshot clears the clipboard rather than setting empty data.
    if (snapshot.isEmpty()) {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        return;
    }
    auto *data = new QMimeData;
    for (const auto &[format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}
