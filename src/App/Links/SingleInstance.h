#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One running program per user. The first process claims a per-user local
// socket in the runtime folder; a later one hands its link (or a request to
// show itself) to that process and exits. The socket folder is private to the
// user, and whatever arrives on the socket is still treated as untrusted:
// messages are size-bounded, must be well-formed, and a link only reaches
// the same checks as one from the command line. Main thread only.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // What the command line asks for.
    struct LaunchRequest
    {
        std::optional<QString> url; // a talvona:// link to act on
        bool relaunch = false; // started by the program to replace itself
    };

    enum class Outcome {
        Primary, // this process holds the name and listens
        HandedOver, // the running program took the request; exit now
        Failed, // neither: the holder did not answer in time
    };

    // Reads the arguments before the application object exists. The link is
    // blanked in argv afterwards: sign-in links carry tokens, and argv stays
    // readable by others in /proc while the process lives.
    static LaunchRequest parseArguments(int argc, char **argv);

    // "<runtime folder>/talvona-<uid>"; the socket and the lock live here.
    static QString instanceDirectory();

    // Longest accepted message body, in bytes.
    static constexpr int kMaxMessageBytes = 16 * 1024;

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the name, or hands `request` to the process that holds it.
    // Blocks for a bounded time: a holder that is still starting gets a few
    // seconds to listen; with `relaunch` set it first waits up to 10 s for the
    // old process to exit, so that the new one does not hand itself to it.
    Outcome claimOrHandOver(const LaunchRequest &request);

    bool isPrimary() const { return m_server != nullptr; }
    QString socketPath() const;

Q_SIGNALS:
    void urlReceived(const QString &url);
    void activationRequested();

private:
    Outcome becomePrimary();
    bool handOver(const QByteArray &message, int timeoutMs) const;
    void acceptConnections();
    void readFrom(QLocalSocket *socket);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    int m_openPeers = 0;
};
