/*
 * Opens one WebSocket per instance to the backend's dictate-stream path, signing in through
 * handshake subprotocols, and turns the socket's signals into DictateStreamEvents on a shared
 * queue. connect() creates the socket and wires every signal to m_context, so destroying the
 * client also drops any pending queued call. Messages sent before the handshake completes wait in
 * m_pending and go out in order once connected. Every failure, whether handshake timeout, socket
 * error, abnormal close or short binary send, goes through emitErrorAndClose, which pushes Error
 * then Closed and finishes the queue once, guarded by m_closed. A normal close pushes only Closed,
 * and closeQuietly detaches the socket and defers its deletion.
 */
#include "Services/Dictation/BackendDictateStreamClient.h"

#include "Core/Net/TransportError.h"
#include "Core/Session/AuthSession.h"
#include "Core/Session/AuthStore.h"
#include "Core/Session/HardwareID.h"
#include "Services/Dictation/DictateStreamClientError.h"

#include <QDebug>
#include <QRegularExpression>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

namespace {

// The handshake must complete within this many milliseconds, or the timer ends the connection with
// a timeout transport error.
constexpr int kHandshakeTimeoutMs = 30000;

// The user message used when the handshake is refused with status 401.
const QString kSessionExpired = QStringLiteral("Сессия истекла. Войдите снова.");

// The socket's failure as the user reads it; Qt's English text goes to the log.
QString socketFailureText(const QWebSocket &socket, QAbstractSocket::SocketError error)
{
    // Only the log gets Qt's text; the returned message comes from TransportError's mapping of the
    // socket error code.
    qWarning().noquote() << "Talvona: dictate-stream transport failure:" << socket.errorString();
    return TransportError::userMessage(TransportError::fromSocketError(error));
}

} // namespace

// The base URL is read once here, so a later change in the session does not move an existing
// client.
BackendDictateStreamClient::BackendDictateStreamClient()
    : m_events(AsyncEventQueue<DictateStreamEvent>::create())
    , m_baseURL(AuthSession::shared().baseURL())
{
    m_handshakeTimer.setSingleShot(true);
    // The lambda is bound to m_context, so it cannot run once the client is gone.
    QObject::connect(&m_handshakeTimer, &QTimer::timeout, &m_context, [this] {
        emitErrorAndClose(QStringLiteral("transport_error"), TransportError::userMessage(QNetworkReply::TimeoutError));
    });
}

BackendDictateStreamClient::~BackendDictateStreamClient()
{
    // Detaching the socket first keeps its signals from reaching handlers during teardown; the
    // queue is then finished without a Closed event.
    closeQuietly();
    m_events->finish();
}

QUrl BackendDictateStreamClient::streamURL(const QUrl &baseURL)
{
    QUrl url = baseURL;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("v1/dictate-stream"));
    return wsURLFromHTTP(url);
}

QUrl BackendDictateStreamClient::wsURLFromHTTP(const QUrl &url)
{
    // An invalid URL is passed back untouched.
    if (!url.isValid())
        return url;
    const QString scheme = url.scheme().toLower();
    QUrl out = url;
    if (scheme == QLatin1String("https"))
        out.setScheme(QStringLiteral("wss"));
    else if (scheme == QLatin1String("http"))
        out.setScheme(QStringLiteral("ws"));
    // Other schemes, such as an already-converted "ws", pass unchanged; if changing the scheme
    // made the URL invalid, the input is returned.
    return out.isValid() ? out : url;
}

int BackendDictateStreamClient::handshakeStatus(const QString &errorText)
{
    // Example: "... HTTP status code: 401 ..." gives 401, and text without the phrase gives 0; the
    // word boundary keeps a four-digit number from matching on its first three digits.
    static const QRegularExpression re(
        QStringLiteral("http status code: (\\d{3})\\b"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(errorText);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void BackendDictateStreamClient::connect()
{
    // One client, one connection: a closed client does not reopen.
    if (m_task || m_opened)
        return;
    // This throw comes before any state changes, so connect() can be called again after signing
    // in. The token is fixed into this handshake and never refreshed for the connection.
    const auto tokens = AuthStore::shared().tokens();
    if (!tokens)
        throw DictateStreamClientError(
            QStringLiteral("not_logged_in"), QStringLiteral("Не авторизован — войдите снова."));

    QNetworkRequest request(streamURL(m_baseURL));
    request.setRawHeader("User-Agent", AuthSession::userAgent());
    QWebSocketHandshakeOptions options;
    // The token travels only here, never in an Authorization header.
    options.setSubprotocols({ QStringLiteral("talvona-v1"), QStringLiteral("jwt.") + tokens->accessToken,
        QStringLiteral("hw.") + HardwareID::hwHash() });

    // m_opened stays true after closeQuietly releases the socket, which is what stops a second
    // connect().
    m_task = std::make_unique<QWebSocket>();
    m_opened = true;
    QWebSocket *socket = m_task.get();
    // m_pending is emptied before it is flushed, and m_connected is already true, so each sendNow
    // goes straight to the socket in the original call order.
    QObject::connect(socket, &QWebSocket::connected, &m_context, [this] {
        m_handshakeTimer.stop();
        m_connected = true;
        const auto pending = std::exchange(m_pending, {});
        for (const auto &[bytes, text] : pending)
            sendNow(bytes, text);
    });
    QObject::connect(
        socket, &QWebSocket::textMessageReceived, &m_context, [this](const QString &frame) { handleTextFrame(frame); });
    // Binary frames from the server are only logged.
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, &m_context, [](const QByteArray &frame) {
        qWarning().noquote()
            << QStringLiteral("Talvona: unexpected binary frame from server, %1 bytes").arg(frame.size());
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &m_context,
        [this](QAbstractSocket::SocketError error) { onSocketError(error); });
    QObject::connect(socket, &QWebSocket::disconnected, &m_context, [this] { onDisconnected(); });
    // The timer starts before open() so that a handshake which never answers is still caught.
    m_handshakeTimer.start(kHandshakeTimeoutMs);
    socket->open(request, options);
}

void BackendDictateStreamClient::sendAudio(const QByteArray &audio)
{
    // On the main thread send at once, so that audio given before
    // requestClose() never goes out after the close request.
    if (QThread::currentThread() == m_context.thread()) {
        sendNow(audio, false);
        return;
    }
    // Audio is captured by value. If the client is destroyed before the queued call runs, the call
    // is dropped together with m_context.
    QMetaObject::invokeMethod(
        &m_context, [this, audio] { sendNow(audio, false); }, Qt::QueuedConnection);
}

void BackendDictateStreamClient::requestClose()
{
    // Whether it arrives does not matter: the backend ends the connection.
    sendNow(QByteArrayLiteral(R"({"type":"close"})"), true);
}

void BackendDictateStreamClient::sendNow(const QByteArray &bytes, bool text)
{
    // Data given before connect() or after the connection ended is dropped, not queued.
    if (!m_task || m_closed)
        return;
    if (!m_connected) {
        m_pending.append({ bytes, text });
        return;
    }
    if (text) {
        // The size sent for a text message is not checked.
        m_task->sendTextMessage(QString::fromUtf8(bytes));
        return;
    }
    // A short binary write counts as a failure. It is reported from the event loop rather than
    // from inside this call.
    if (m_task->sendBinaryMessage(bytes) != bytes.size()) {
        const QString reason = socketFailureText(*m_task, m_task->error());
        QMetaObject::invokeMethod(
            &m_context, [this, reason] { emitErrorAndClose(QStringLiteral("transport_error"), reason); },
            Qt::QueuedConnection);
    }
}

QCoro::AsyncGenerator<DictateStreamEvent> BackendDictateStreamClient::events()
{
    return AsyncEventQueue<DictateStreamEvent>::consume(m_events);
}

void BackendDictateStreamClient::handleTextFrame(const QString &frame)
{
    // Frames arriving after the end are ignored, and frames that do not decode are dropped.
    if (m_closed)
        return;
    if (auto event = DictateStreamEvent::fromTextFrame(frame))
        m_events->push(std::move(*event));
}

void BackendDictateStreamClient::onSocketError(QAbstractSocket::SocketError error)
{
    if (!m_task || m_closed)
        return;
    const QString text = m_task->errorString();
    // Example: a refused handshake whose text carries status 503 gets its own code, 401 becomes
    // session_expired, and anything else, including 0, is a transport error.
    switch (handshakeStatus(text)) {
    case 503:
        emitErrorAndClose(QStringLiteral("deepgram_unavailable"), QStringLiteral("Стрим-сервис недоступен"));
        return;
    case 401:
        emitErrorAndClose(QStringLiteral("session_expired"), kSessionExpired);
        return;
    default:
        emitErrorAndClose(QStringLiteral("transport_error"), socketFailureText(*m_task, error));
        return;
    }
}

void BackendDictateStreamClient::onDisconnected()
{
    // Late signals after the end are ignored.
    if (!m_task || m_closed)
        return;
    // A normal close after the backend has said all it had to say is the end
    // of the conversation, not a failure.
    if (m_task->closeCode() == QWebSocketProtocol::CloseCodeNormal) {
        m_closed = true;
        closeQuietly();
        // m_closed is set and the socket released before Closed is pushed, so nothing can follow
        // Closed.
        m_events->push(DictateStreamEvent { DictateStreamEvent::Closed {} });
        m_events->finish();
        return;
    }
    // Any other close code, including the one for a dropped connection, is logged and then
    // reported as the remote host closing.
    qWarning().noquote() << QStringLiteral("Talvona: dictate-stream closed with code %1: %2")
                                .arg(int(m_task->closeCode()))
                                .arg(m_task->closeReason());
    emitErrorAndClose(
        QStringLiteral("transport_error"), TransportError::userMessage(QNetworkReply::RemoteHostClosedError));
}

void BackendDictateStreamClient::emitErrorAndClose(const QString &code, const QString &message)
{
    // Only the first ending counts, so a connection yields at most one Error and one Closed.
    if (m_closed)
        return;
    // Error comes before Closed, and finishing the queue ends the events() generator after both.
    m_events->push(DictateStreamEvent { DictateStreamEvent::Error { code, message } });
    m_closed = true;
    closeQuietly();
    m_events->push(DictateStreamEvent { DictateStreamEvent::Closed {} });
    m_events->finish();
}

void BackendDictateStreamClient::closeQuietly()
{
    // The timer is stopped even when there is no socket to close.
    m_handshakeTimer.stop();
    if (!m_task)
        return;
    // The socket may be the sender of the signal being handled: let the event
    // loop delete it.
    QWebSocket *socket = m_task.release();
    // Disconnecting before close() keeps close() from re-entering onDisconnected or onSocketError.
    QObject::disconnect(socket, nullptr, &m_context, nullptr);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    socket->deleteLater();
}
