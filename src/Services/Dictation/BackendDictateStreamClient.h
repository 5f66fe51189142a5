#pragma once

#include "Services/Dictation/AsyncEventQueue.h"
#include "Services/Dictation/DictateStreamEvent.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <QCoroAsyncGenerator>

#include <memory>

class QWebSocket;

// Streams dictation audio to the backend over a WebSocket and reports what
// comes back as DictateStreamEvents. One instance serves one connection.
// Lives on the main thread; sendAudio may be called from any thread.
class BackendDictateStreamClient
{
public:
    BackendDictateStreamClient();
    // Ends the event stream (without a Closed event when still open).
    ~BackendDictateStreamClient();
    BackendDictateStreamClient(const BackendDictateStreamClient &) = delete;
    BackendDictateStreamClient &operator=(const BackendDictateStreamClient &) = delete;

    // Opens the connection; throws DictateStreamClientError "not_logged_in"
    // when nobody is signed in. Does nothing when already opened once.
    void connect();

    // Sends the bytes unchanged as one binary message, in call order;
    // dropped when not open.
    void sendAudio(const QByteArray &audio);

    // Asks the backend to finish; it then ends the connection.
    void requestClose();

    // Every event of this connection, ending with Closed. Iterate once; it
    // never throws.
    QCoro::AsyncGenerator<DictateStreamEvent> events();

    // The WebSocket address for a backend base URL.
    static QUrl streamURL(const QUrl &baseURL);
    // https becomes wss and http becomes ws, whatever their case.
    static QUrl wsURLFromHTTP(const QUrl &url);
    // The status of a refused handshake, read from the socket's error text
    // (the only place Qt 6.4 gives it); 0 when there is none.
    static int handshakeStatus(const QString &errorText);

private:
    void handleTextFrame(const QString &frame);
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void emitErrorAndClose(const QString &code, const QString &message);
    void closeQuietly();
    void sendNow(const QByteArray &bytes, bool text);

    std::shared_ptr<AsyncEventQueue<DictateStreamEvent>> m_events;
    QObject m_context; // drops queued sends when the client goes
    QUrl m_baseURL;
    std::unique_ptr<QWebSocket> m_task;
    QTimer m_handshakeTimer;
    // Messages given before the handshake has finished go out right after it.
    QList<std::pair<QByteArray, bool>> m_pending;
    bool m_connected = false;
    bool m_opened = false;
    bool m_closed = false;
};
