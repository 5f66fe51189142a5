/*
 * Keeps one running program per user with a lock file and a local socket in a private per-user
 * folder. claimOrHandOver checks that folder, then either takes the lock and listens
 * (becomePrimary) or sends the launch request to the holder as a length-prefixed frame and waits
 * for a one-byte acknowledgement. The listening side accepts a bounded number of peers, reads
 * exactly one frame from each, answers it and emits activationRequested or urlReceived.
 * parseArguments runs before all of this and blanks any link it takes from argv.
 */
#include "App/Links/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Frame: 4-byte big-endian length, then that many bytes of UTF-8:
// "activate", or "url " followed by the link. The answer is one byte.
const QByteArray kActivate = QByteArrayLiteral("activate");
const QByteArray kUrlPrefix = QByteArrayLiteral("url ");
constexpr char kAck = 'k';

constexpr int kPeerTimeoutMs = 5000; // a peer that stalls is dropped
constexpr int kMaxOpenPeers = 16;
constexpr int kHandOverTimeoutMs = 2000;
constexpr int kStartingHolderWaitMs = 5000;
constexpr int kRelaunchWaitMs = 10000;
constexpr int kRetryPauseMs = 100;

// For "activate", the frame is the bytes 00 00 00 08 followed by the eight letters.
QByteArray frame(const QByteArray &body)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), out.data());
    return out + body;
}

// Rejects any C0 control character and DEL; every other character, non-ASCII included, passes.
bool isPlainText(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// Makes sure `path` is a folder of this user that nobody else can enter.
bool ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        qWarning("[Talvona] single instance: cannot create %s: %s", native.constData(), std::strerror(errno));
        return false;
    }
    struct stat st
    {
    };
    // lstat does not follow links, so a symbolic link fails the folder test, as does a folder
    // owned by another uid.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        qWarning("[Talvona] single instance: %s is not a folder of this user", native.constData());
        return false;
    }
    // chmod runs only when group or other permission bits are set, and then clears them.
    if ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        qWarning("[Talvona] single instance: cannot make %s private", native.constData());
        return false;
    }
    return true;
}

} // namespace

SingleInstance::LaunchRequest SingleInstance::parseArguments(int argc, char **argv)
{
    LaunchRequest request;
    for (int i = 1; i < argc; ++i) {
        char *arg = argv[i];
        if (std::strcmp(arg, "--relaunch") == 0) {
            request.relaunch = true;
            continue;
        }
        // Options other than --relaunch, and empty arguments, are skipped and left unblanked.
        if (arg[0] == '-' || arg[0] == '\0')
            continue;
        const size_t length = std::strlen(arg);
        // Only the first link is taken, and only if it fits in 16384 bytes together with the "url
        // " prefix, that is 16380 bytes at most; longer or later links are still blanked below.
        if (!request.url && length <= size_t(kMaxMessageBytes) - size_t(kUrlPrefix.size()))
            request.url = QString::fromUtf8(arg, qsizetype(length));
        std::memset(arg, 0, length);
    }
    return request;
}

QString SingleInstance::instanceDirectory()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    // For uid 1000 this gives "<runtime>/talvona-1000"; without a runtime folder it is empty,
    // which claimOrHandOver treats as failure.
    return runtime + QStringLiteral("/talvona-") + QString::number(::getuid());
}

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance()
{
    // Closing removes the socket file, so it must happen while we still hold
    // the lock: a successor may already be listening at the same path.
    delete m_server;
    m_server = nullptr;
}

QString SingleInstance::socketPath() const
{
    const QString dir = instanceDirectory();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/instance.sock");
}

SingleInstance::Outcome SingleInstance::claimOrHandOver(const LaunchRequest &request)
{
    const QString dir = instanceDirectory();
    if (dir.isEmpty() || !ensurePrivateFolder(dir))
        return Outcome::Failed;

    m_lock = std::make_unique<QLockFile>(dir + QStringLiteral("/instance.lock"));
    // Only a dead holder makes the lock stale, never its age.
    m_lock->setStaleLockTime(0);

    const QByteArray message = request.url ? kUrlPrefix + request.url->toUtf8() : kActivate;

    if (request.relaunch) {
        // The old process is on its way out; handing ourselves to it would
        // leave no program running once it is gone.
        if (m_lock->tryLock(kRelaunchWaitMs))
            return becomePrimary();
        qWarning("[Talvona] single instance: the previous instance did not exit; handing over to it");
    }

    QDeadlineTimer deadline(kStartingHolderWaitMs);
    for (;;) {
        if (m_lock->tryLock(0))
            return becomePrimary();
        // LockFailedError means another process holds the lock; any other error means the lock
        // file itself is unusable.
        if (m_lock->error() != QLockFile::LockFailedError) {
            qWarning("[Talvona] single instance: cannot use the lock file (error %d)", int(m_lock->error()));
            return Outcome::Failed;
        }
        // A holder that is still starting may not listen yet, so a failed hand-over is retried
        // every 100 ms until the 5 s deadline; each attempt may block up to 2 s per step, so the
        // loop can run past 5 s.
        if (handOver(message, kHandOverTimeoutMs))
            return Outcome::HandedOver;
        if (deadline.hasExpired()) {
            qWarning("[Talvona] single instance: the running instance does not answer");
            return Outcome::Failed;
        }
        QThread::msleep(kRetryPauseMs);
    }
}

SingleInstance::Outcome SingleInstance::becomePrimary()
{
    const QString path = socketPath();
    // We hold the lock, so a socket file left here belongs to a crashed run.
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        // Still the only instance (we hold the lock); later starts just fail
        // to hand over and report it.
        qWarning("[Talvona] single instance: cannot listen: %s", qPrintable(server->errorString()));
        delete server;
        // m_server stays null, so isPrimary() reports false even though Primary is returned.
        m_server = nullptr;
        return Outcome::Primary;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    m_server = server;
    return Outcome::Primary;
}

// Connecting, writing and reading each get their own timeoutMs; success needs the acknowledgement
// byte as the first byte of the answer.
bool SingleInstance::handOver(const QByteArray &message, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(frame(message));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAck;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (m_openPeers >= kMaxOpenPeers) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_openPeers;
        // The count drops whenever the socket is destroyed, whichever path deletes it: disconnect,
        // timeout or drop.
        connect(socket, &QObject::destroyed, this, [this] { --m_openPeers; });
        // Room for the largest valid frame plus one byte (4 + 16384 + 1), so a peer that sends
        // more shows up in readFrom as extra bytes and is dropped.
        socket->setReadBufferSize(4 + kMaxMessageBytes + 1);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The timer is tied to the socket, so it never fires after the socket is gone; until then
        // it aborts the peer after 5 s, whatever its state.
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // Bytes may already be buffered before readyRead was connected, so they are read now.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    const auto drop = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    if (socket->property("talvonaDone").toBool())
        return drop(); // anything after the message is not ours to read
    const qint64 available = socket->bytesAvailable();
    // Waits for the full four-byte header; peek leaves it in the buffer for a later call.
    if (available < 4)
        return;
    char header[4];
    socket->peek(header, 4);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length == 0 || length > quint32(kMaxMessageBytes))
        return drop();
    if (available < 4 + qint64(length))
        return;
    // Bytes beyond the frame mean the peer sent more than one message, so it is dropped rather
    // than partly read.
    if (available > 4 + qint64(length))
        return drop();

    socket->skip(4);
    const QByteArray body = socket->read(length);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return drop();

    enum class Kind { Activate, Url } kind;
    QString url;
    // Matched on raw bytes: only the exact eight bytes of "activate" count, and anything else that
    // lacks the "url " prefix is dropped.
    if (body == kActivate) {
        kind = Kind::Activate;
    } else if (body.startsWith(kUrlPrefix)) {
        url = text.mid(kUrlPrefix.size());
        if (url.isEmpty() || !isPlainText(url))
            return drop();
        kind = Kind::Url;
    } else {
        return drop();
    }

    // The acknowledgement is queued and the disconnect is requested before the signal is emitted.
    socket->setProperty("talvonaDone", true);
    socket->putChar(kAck);
    socket->disconnectFromServer();
    if (kind == Kind::Activate)
        Q_EMIT activationRequested();
    else
        Q_EMIT urlReceived(url);
}
