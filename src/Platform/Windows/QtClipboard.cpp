#include "Platform/Windows/QtClipboard.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>
#include <QtDebug>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <poll.h>

namespace {

// Our pasted text; notes when another program fetches it (Qt serves X11
// selection requests through retrieveData()).
class TrackedMimeData : public QMimeData
{
public:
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
    static const QSet<QString> names { QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS"), QStringLiteral("DELETE"), QStringLiteral("INCR"),
        QStringLiteral("INSERT_PROPERTY"), QStringLiteral("INSERT_SELECTION"),
        // Qt's own decoded image, made from the real image formats.
        QStringLiteral("application/x-qt-image") };
    return names.contains(format);
}

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// The names one text goes by on X11; Qt keeps a text under "text/plain" and
// offers all of them again from it.
const QStringList &textTargets()
{
    static const QStringList names { QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"),
        QStringLiteral("text/plain"), QStringLiteral("STRING"), QStringLiteral("TEXT"),
        QStringLiteral("COMPOUND_TEXT") };
    return names;
}

bool isImageTarget(const QString &name)
{
    return name.startsWith(QLatin1String("image/")) || name == QLatin1String("PIXMAP")
        || name == QLatin1String("BITMAP");
}

// Reads the CLIPBOARD selection of another client over a connection of its
// own, so it may run on any thread. Each conversion is asked for and waited
// for within one deadline; large answers arrive in INCR pieces.
class SelectionReader
{
public:
    explicit SelectionReader(int timeoutMs)
        : m_deadline(timeoutMs)
        , m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(m_display, m_window, PropertyChangeMask);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_targets = XInternAtom(m_display, "TARGETS", False);
        m_incr = XInternAtom(m_display, "INCR", False);
        m_timestamp = XInternAtom(m_display, "TIMESTAMP", False);
        m_property = XInternAtom(m_display, "TALVONA_CLIPBOARD_COPY", False);
    }

    ~SelectionReader()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

    SelectionReader(const SelectionReader &) = delete;
    SelectionReader &operator=(const SelectionReader &) = delete;

    // Gives the following questions `ms` from now.
    void setBudget(int ms) { m_deadline = QDeadlineTimer(ms); }

    // One ownership of the clipboard: the owner's window and the time it took
    // the clipboard (a program keeps one window for all its copies). Empty when
    // the owner does not tell its time.
    QByteArray ownerIdentity()
    {
        if (!m_display)
            return QByteArray();
        const Window owner = XGetSelectionOwner(m_display, m_clipboard);
        if (owner == None)
            return QByteArrayLiteral("x11:none");
        QByteArray bytes;
        Atom type = None;
        int format = 0;
        if (!convert(m_timestamp, bytes, type, format, 64) || format != 32 || bytes.size() != 4)
            return QByteArray();
        const quint32 time = *reinterpret_cast<const quint32 *>(bytes.constData());
        // Zero would match every later copy of the same window.
        if (time == 0)
            return QByteArray();
        return "x11:" + QByteArray::number(quint64(owner), 16) + ':' + QByteArray::number(time);
    }

    Clipboard::Snapshot read(qint64 byteLimit)
    {
        Clipboard::Snapshot snap;
        if (!m_display)
            return snap;
        // Taken first: a copy made while the formats are read changes it.
        snap.owner = ownerIdentity();
        if (snap.owner == "x11:none")
            return snap;
        QByteArray list;
        Atom type = None;
        int format = 0;
        if (!convert(m_targets, list, type, format, byteLimit) || format != 32) {
            qWarning() << "[Talvona] clipboard: its owner did not list its formats; saved nothing";
            return snap;
        }
        QStringList offered;
        const auto *atoms = reinterpret_cast<const quint32 *>(list.constData());
        for (qsizetype i = 0; i < list.size() / 4; ++i) {
            char *name = XGetAtomName(m_display, atoms[i]);
            if (name) {
                offered << QString::fromLatin1(name);
                XFree(name);
            }
        }

        qint64 left = byteLimit;
        const auto take = [&](const QString &target, const QString &format) {
            QByteArray bytes;
            Atom gotType = None;
            int gotFormat = 0;
            if (!convert(
                    XInternAtom(m_display, target.toLatin1().constData(), False), bytes, gotType, gotFormat, left)) {
                qWarning().noquote() << "[Talvona] clipboard: could not save the format" << target;
                return;
            }
            left -= bytes.size();
            snap.formats.append({ format, bytes });
        };
        for (const QString &text : textTargets()) {
            if (offered.contains(text)) {
                take(text, QStringLiteral("text/plain"));
                break;
            }
        }
        // One picture, in the encoding every program reads when offered.
        QString image;
        for (const QString &name : offered) {
            if (name == QLatin1String("image/png") || (image.isEmpty() && name.startsWith(QLatin1String("image/"))))
                image = name;
        }
        if (!image.isEmpty())
            take(image, image);
        for (const QString &name : offered) {
            if (!isSelectionMetaTarget(name) && !textTargets().contains(name) && !isImageTarget(name)
                && !name.startsWith(QLatin1String("text/plain")))
                take(name, name);
        }
        return snap;
    }

private:
    // Asks the owner for `target` and collects the answer; false on a refusal,
    // a time-out or an answer larger than `byteLimit`.
    bool convert(Atom target, QByteArray &out, Atom &type, int &format, qint64 byteLimit)
    {
        out.clear();
        XDeleteProperty(m_display, m_window, m_property);
        XConvertSelection(m_display, m_clipboard, target, m_property, m_window, CurrentTime);
        XFlush(m_display);
        XEvent event;
        for (;;) {
            if (!nextEvent(event))
                return false;
            if (event.type == SelectionNotify && event.xselection.requestor == m_window
                && event.xselection.target == target)
                break;
        }
        if (event.xselection.property == None)
            return false;
        if (!takeProperty(out, type, format, byteLimit))
            return false;
        if (type != m_incr)
            return true;
        // The owner sends the answer piece by piece, each after we deleted the last.
        out.clear();
        for (;;) {
            if (!nextEvent(event))
                return false;
            if (event.type != PropertyNotify || event.xproperty.window != m_window || event.xproperty.atom != m_property
                || event.xproperty.state != PropertyNewValue)
                continue;
            QByteArray piece;
            if (!takeProperty(piece, type, format, byteLimit - out.size()))
                return false;
            if (piece.isEmpty())
                return true;
            out += piece;
        }
    }

    // Reads and deletes our property; 32-bit items come as longs from Xlib and
    // are packed back to 4 bytes, as they travel on the wire.
    bool takeProperty(QByteArray &out, Atom &type, int &format, qint64 byteLimit)
    {
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, m_window, m_property, 0, 0x1fffffff, True, AnyPropertyType, &type, &format,
                &count, &after, &data)
            != Success)
            return false;
        const auto release = qScopeGuard([data] {
            if (data)
                XFree(data);
        });
        if (after > 0)
            return false;
        const qint64 bytes = qint64(count) * (format == 32 ? 4 : format / 8);
        if (bytes > byteLimit)
            return false;
        if (format == 32) {
            out.resize(bytes);
            auto *packed = reinterpret_cast<quint32 *>(out.data());
            const auto *longs = reinterpret_cast<const unsigned long *>(data);
            for (unsigned long i = 0; i < count; ++i)
                packed[i] = quint32(longs[i]);
        } else if (data) {
            out = QByteArray(reinterpret_cast<const char *>(data), bytes);
        }
        return true;
    }

    bool nextEvent(XEvent &event)
    {
        while (!XPending(m_display)) {
            const qint64 left = m_deadline.remainingTime();
            if (left <= 0)
                return false;
            pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
            if (::poll(&fd, 1, int(left)) < 0 && errno != EINTR)
                return false;
        }
        XNextEvent(m_display, &event);
        return true;
    }

    QDeadlineTimer m_deadline;
    Display *m_display;
    Window m_window = 0;
    Atom m_clipboard = None;
    Atom m_targets = None;
    Atom m_incr = None;
    Atom m_timestamp = None;
    Atom m_property = None;
};

// Each offer we put on the clipboard carries its number.
constexpr char kOfferProperty[] = "talvonaOffer";

// Which of our offers the clipboard holds; empty when it holds none.
QByteArray ownOffer()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsClipboard())
        return QByteArray();
    const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
    const QVariant offer = data ? data->property(kOfferProperty) : QVariant();
    return offer.isValid() ? "self:" + QByteArray::number(offer.toULongLong()) : QByteArray();
}

// Clipboard reads never queue behind other work on the shared pool.
QThreadPool &readerPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// What QClipboard offers now, read on the main thread (not X11).
Clipboard::Snapshot readThroughQt()
{
    Clipboard::Snapshot snap;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return snap;
    snap.owner = ownOffer();
    for (const QString &format : data->formats()) {
        if (!isSelectionMetaTarget(format))
            snap.formats.append({ format, data->data(format) });
    }
    return snap;
}

// A snapshot read on this thread, on X11 over our own connection.
Clipboard::Snapshot readNow()
{
    if (!onX11())
        return readThroughQt();
    // While we own the clipboard, Qt answers our own questions: read our data directly.
    if (QGuiApplication::clipboard()->ownsClipboard())
        return readThroughQt();
    return SelectionReader(QtClipboard::readTimeoutMs).read(QtClipboard::readByteLimit);
}

} // namespace

QtClipboard::QtClipboard()
    : m_alive(std::make_shared<int>(0))
{
}

QtClipboard::~QtClipboard() = default;

Clipboard::Snapshot QtClipboard::snapshot() { return readNow(); }

void QtClipboard::snapshotAsync(std::function<void(Snapshot)> done)
{
    // Our own data (and any clipboard off X11) is read from Qt, which needs the main thread.
    if (!onX11() || QGuiApplication::clipboard()->ownsClipboard()) {
        done(readThroughQt());
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    readerPool().start([alive, done = std::move(done)]() mutable {
        Snapshot snap = SelectionReader(readTimeoutMs).read(readByteLimit);
        QMetaObject::invokeMethod(
            qApp,
            [alive, done = std::move(done), snap = std::move(snap)]() mutable {
                if (!alive.expired())
                    done(std::move(snap));
            },
            Qt::QueuedConnection);
    });
}

void QtClipboard::snapshotIfChangedAsync(const Snapshot &earlier, std::function<void(std::optional<Snapshot>)> done)
{
    if (!onX11() || earlier.owner.isEmpty()) {
        Clipboard::snapshotIfChangedAsync(earlier, std::move(done));
        return;
    }
    // Our own offers are known here, without asking the X server.
    const QByteArray ours = ownOffer();
    if (!ours.isEmpty() || earlier.owner.startsWith("self:")) {
        if (ours == earlier.owner)
            done(std::nullopt);
        else
            snapshotAsync([done = std::move(done)](Snapshot now) { done(std::move(now)); });
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    readerPool().start([alive, earlier = earlier.owner, done = std::move(done)]() mutable {
        SelectionReader reader(ownerCheckTimeoutMs);
        std::optional<Snapshot> now;
        if (reader.ownerIdentity() != earlier) {
            reader.setBudget(readTimeoutMs);
            now = reader.read(readByteLimit);
        }
        QMetaObject::invokeMethod(
            qApp,
            [alive, done = std::move(done), now = std::move(now)]() mutable {
                if (!alive.expired())
                    done(std::move(now));
            },
            Qt::QueuedConnection);
    });
}

void QtClipboard::setText(const QString &text)
{
    m_oursRead = std::make_shared<bool>(false);
    auto *data = new TrackedMimeData(m_oursRead);
    data->setText(text);
    data->setProperty(kOfferProperty, ++m_offers);
    m_ours = data;
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

bool QtClipboard::holdsOurText() const
{
    return m_ours && QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard) == m_ours.data();
}

bool QtClipboard::ourTextRead() const { return m_oursRead && *m_oursRead; }

void QtClipboard::restore(const Snapshot &snapshot)
{
    m_ours.clear();
    m_oursRead.reset();
    if (snapshot.isEmpty()) {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        return;
    }
    auto *data = new QMimeData;
    for (const auto &[format, bytes] : snapshot.formats)
        data->setData(format, bytes);
    data->setProperty(kOfferProperty, ++m_offers);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}
