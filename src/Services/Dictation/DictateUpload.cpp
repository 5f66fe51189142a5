/*
 * Runs one dictation upload. It reads the audio file, posts it as multipart to /v1/dictate with an
 * authed request, and parses the SSE reply into DictateEvents on a shared queue. A mode chosen
 * from the response status steers each readyRead and finished: 200 streams events, and a first 401
 * discards the body, rotates the token and resends once. Any other status collects up to 4096
 * bytes of body for the error message. Every exit goes through fail or finishNormally, which stop
 * the reply and finish the queue, and two timers end a stalled or overlong request.
 */
#include "Services/Dictation/DictateUpload.h"

#include "Core/Net/BackendJson.h"
#include "Core/Net/DecodingError.h"
#include "Core/Net/TransportError.h"
#include "Core/Session/AuthSession.h"
#include "Services/Dictation/DictateClientError.h"
#include "Services/Dictation/MultipartBody.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>

namespace {

// At most this many bytes of an error body are read; anything past it is ignored.
constexpr qsizetype kErrorBodyLimit = 4096;

} // namespace

DictateUpload::DictateUpload(QNetworkAccessManager *network, QString audioFile, QString mimeType, Timeouts timeouts,
    std::shared_ptr<AsyncEventQueue<DictateEvent>> events)
    : m_network(network)
    , m_audioFile(std::move(audioFile))
    , m_mimeType(std::move(mimeType))
    , m_timeouts(timeouts)
    , m_events(std::move(events))
{
    m_inactivity.setSingleShot(true);
    m_total.setSingleShot(true);
    connect(&m_inactivity, &QTimer::timeout, this, [this] { onTimeout(false); });
    connect(&m_total, &QTimer::timeout, this, [this] { onTimeout(true); });
}

DictateUpload::~DictateUpload()
{
    // Aborts any reply still running.
    stopReply();
    // A consumer that still waits sees the stream end.
    m_events->finish();
}

void DictateUpload::start()
{
    QFile file(m_audioFile);
    // An unreadable file ends the stream with the file's error text as the user message, and no
    // request is made.
    if (!file.open(QIODevice::ReadOnly)) {
        fail(std::make_exception_ptr(DictateClientError(file.errorString())));
        return;
    }
    // The whole recording is held in memory, so a resend after a 401 reuses it without reopening
    // the file.
    m_audio = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(std::make_exception_ptr(DictateClientError(file.errorString())));
        return;
    }
    m_fileName = QFileInfo(m_audioFile).fileName();
    send();
}

void DictateUpload::send()
{
    AuthedRequest authed;
    try {
        // Any exception here, for instance from a missing session, ends the stream with that same
        // exception.
        authed = AuthSession::shared().buildAuthedRequest(QStringLiteral("/v1/dictate"), QStringLiteral("POST"));
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    QNetworkRequest request = authed.request;
    // Each send, resend included, gets its own boundary.
    const QString boundary = MultipartBody::newBoundary();
    request.setRawHeader("Content-Type", MultipartBody::contentType(boundary));
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("User-Agent", AuthSession::userAgent());
    const QByteArray body = MultipartBody::build(boundary, m_fileName, m_mimeType, m_audio);

    // Per-response state is reset so that a resend starts clean; m_resent is not reset, which
    // limits the upload to one retry.
    m_mode = Mode::Head;
    m_status = 0;
    m_errorBody.clear();
    m_parser = SseParser();
    // An empty method from the authed request falls back to POST.
    m_reply = m_network->sendCustomRequest(request, authed.method.isEmpty() ? QByteArray("POST") : authed.method, body);
    // Parenting ties the reply's lifetime to this upload.
    m_reply->setParent(this);
    connect(m_reply, &QNetworkReply::readyRead, this, &DictateUpload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &DictateUpload::onFinished);
    // Any progress either way counts as data arriving.
    connect(m_reply, &QNetworkReply::uploadProgress, &m_inactivity, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::downloadProgress, &m_inactivity, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::metaDataChanged, &m_inactivity, qOverload<>(&QTimer::start));
    // Both timers restart on each send, so a resend gets a full total budget again.
    m_inactivity.start(m_timeouts.inactivityMs);
    m_total.start(m_timeouts.totalMs);
}

bool DictateUpload::takeHead()
{
    // The status is read once per reply; after that the mode stands.
    if (m_mode != Mode::Head)
        return true;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status yet: readyRead waits for more, and finished treats it as no response.
    if (!status.isValid())
        return false;
    m_status = status.toInt();
    // A 401 after the resend is not retried and goes to ErrorBody like any other status.
    if (m_status == 200)
        m_mode = Mode::Stream;
    else if (m_status == 401 && !m_resent)
        m_mode = Mode::Discard401;
    else
        m_mode = Mode::ErrorBody;
    return true;
}

void DictateUpload::onReadyRead()
{
    if (!m_reply || !takeHead())
        return;
    switch (m_mode) {
    case Mode::Stream:
        readStream();
        break;
    case Mode::Discard401:
    case Mode::ErrorBody:
        // Reads only what is left under the limit: with 3000 bytes held, at most 1096 more are
        // read.
        m_errorBody += m_reply->read(kErrorBodyLimit - m_errorBody.size());
        // Once the limit is reached, the reply is stopped without waiting for finished.
        if (m_errorBody.size() >= kErrorBodyLimit) {
            // Enough of it: the rest is never read.
            stopReply();
            if (m_mode == Mode::Discard401)
                rotateAndResend();
            else
                fail(std::make_exception_ptr(DictateClientError(extractErrorMessage(m_errorBody, m_status))));
        }
        break;
    case Mode::Head:
        break;
    }
}

void DictateUpload::readStream()
{
    m_parser.feed(m_reply->readAll());
    // The parser may hold a partial block until more bytes arrive; the loop drains every complete
    // block.
    while (auto block = m_parser.next()) {
        auto event = DictateEvent::decode(block->event, block->data);
        // Unknown or undecodable blocks are skipped, not treated as failures.
        if (!event)
            continue;
        const bool terminal = event->isTerminal();
        m_events->push(std::move(*event));
        if (terminal) {
            // Whatever follows done or error is never read.
            finishNormally();
            return;
        }
    }
}

void DictateUpload::onFinished()
{
    if (!m_reply)
        return;
    // Error and text are read before anything else, because stopReply aborts the reply and clears
    // m_reply.
    const QNetworkReply::NetworkError error = m_reply->error();
    const QString errorText = m_reply->errorString();
    // The reply finished without any status: a network error becomes a TransportError, and
    // otherwise the user gets a no-response message.
    if (!takeHead()) {
        stopReply();
        if (error != QNetworkReply::NoError)
            fail(std::make_exception_ptr(TransportError(error, errorText)));
        else
            fail(std::make_exception_ptr(DictateClientError(QStringLiteral("Нет ответа от сервера"))));
        return;
    }
    switch (m_mode) {
    case Mode::Stream:
        // Remaining data is drained first, and a done or error found there ends the upload.
        readStream();
        if (!m_reply)
            return; // ended by done or error
        stopReply();
        // A transport failure after a 200 fails the stream even if some events were already
        // pushed.
        if (isTransportFailure(error)) {
            fail(std::make_exception_ptr(TransportError(error, errorText)));
            return;
        }
        // A last block the parser still holds is decoded. A stream that ends without done or error
        // simply finishes.
        if (auto block = m_parser.finish()) {
            if (auto event = DictateEvent::decode(block->event, block->data))
                m_events->push(std::move(*event));
        }
        finishNormally();
        return;
    case Mode::Discard401:
        // A failure to read the discarded body does not matter.
        stopReply();
        rotateAndResend();
        return;
    case Mode::ErrorBody: {
        m_errorBody += m_reply->read(kErrorBodyLimit - m_errorBody.size());
        // Qt reports the status, not the lost connection, when an error
        // body is cut short; the announced length tells.
        bool ok = false;
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        // Example: Content-Length 100 with 60 bytes read is cut short. Content-Length 10000 with
        // 4096 bytes read is not, because the limit caps the comparison.
        const bool cutShort = ok && m_errorBody.size() < qMin<qint64>(announced, kErrorBodyLimit);
        stopReply();
        if (cutShort)
            fail(std::make_exception_ptr(
                TransportError(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"))));
        else if (isTransportFailure(error))
            fail(std::make_exception_ptr(TransportError(error, errorText)));
        else
            fail(std::make_exception_ptr(DictateClientError(extractErrorMessage(m_errorBody, m_status))));
        return;
    }
    case Mode::Head:
        return;
    }
}

void DictateUpload::onTimeout(bool total)
{
    // A timer firing after the reply was stopped does nothing.
    if (!m_reply)
        return;
    stopReply();
    fail(std::make_exception_ptr(TransportError(QNetworkReply::TimeoutError,
        total ? QStringLiteral("The request took too long") : QStringLiteral("The request timed out"))));
}

void DictateUpload::stopReply()
{
    m_inactivity.stop();
    m_total.stop();
    // m_reply is cleared first, so any handler reached during abort sees no reply.
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        // The progress connections to the inactivity timer go too, so an aborting reply cannot
        // restart it.
        disconnect(reply, nullptr, &m_inactivity, nullptr);
        reply->abort();
        // Deletion waits for the event loop because the reply may be the sender of the signal
        // being handled.
        reply->deleteLater();
    }
}

QCoro::Task<void> DictateUpload::rotateAndResend()
{
    // The QPointer detects the upload being destroyed during the await; in that case no member is
    // touched afterwards.
    QPointer<DictateUpload> self(this);
    bool rotated = false;
    try {
        co_await AuthSession::shared().rotateAccessTokenPublic();
        rotated = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!rotated) {
        fail(std::make_exception_ptr(DictateClientError(QStringLiteral("Сессия истекла. Войдите снова."))));
        co_return;
    }
    // Setting this before send() makes a second 401 an error instead of another retry.
    m_resent = true;
    send();
}

void DictateUpload::fail(std::exception_ptr error)
{
    // The reply is stopped first so that no later reply signal can push after the queue is
    // finished.
    stopReply();
    m_events->finish(std::move(error));
}

void DictateUpload::finishNormally()
{
    stopReply();
    m_events->finish();
}

QString DictateUpload::extractErrorMessage(const QByteArray &body, int status)
{
    // The backend's error body: every field optional, but a present one must
    // have its type, or the body does not count.
    try {
        const QJsonObject o = BackendJson::parseObject(body);
        // The code value is only checked for type; it is not used.
        BackendJson::optionalString(o, QStringLiteral("code"));
        const auto message = BackendJson::optionalString(o, QStringLiteral("message"));
        const QJsonValue details = o.value(QStringLiteral("details"));
        // details may be missing or null, but any other non-object value rejects the whole body.
        if (!details.isUndefined() && !details.isNull() && !details.isObject())
            throw DecodingError(QStringLiteral("details is not an object"));
        if (message)
            return *message;
    } catch (const DecodingError &) {
    }
    // Example: a 502 with an HTML body, or a JSON body without a message, gives "HTTP 502".
    return QStringLiteral("HTTP %1").arg(status);
}

bool DictateUpload::isTransportFailure(QNetworkReply::NetworkError error)
{
    // 1-199 are connection and proxy failures. Of the protocol errors, only
    // these two are the transport's: Qt reports an HTTP 400 as
    // ProtocolInvalidOperationError, and 200-299 and 400-499 mirror statuses.
    const int e = int(error);
    // Example: ConnectionRefusedError falls in 1-199 and counts, while ContentNotFoundError, which
    // mirrors a 404, does not.
    return (e >= 1 && e < 200) || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure;
}
