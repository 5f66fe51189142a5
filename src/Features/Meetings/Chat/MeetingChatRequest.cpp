/*
 * Drives one HTTP exchange through four modes. send() builds an authorised POST and arms two
 * timers. takeHead() reads the status once and picks Stream for 200, Discard401 for a first 401,
 * or ErrorBody otherwise. onReadyRead and onFinished then either feed the body to
 * MeetingChatStreamReader and push its events, or collect up to 4 KiB of error text. Every outcome
 * but one ends in fail() or finishNormally(), which stop the reply and the total timer, set m_over
 * and finish the queue. The exception is a first 401, which rotates the token and calls send()
 * once more.
 */
#include "Features/Meetings/Chat/MeetingChatRequest.h"

#include "Core/Net/TransportError.h"
#include "Core/Session/AuthSession.h"
#include "Features/Meetings/Chat/MeetingChatError.h"
#include "Services/Dictation/DictateUpload.h"

#include <QNetworkAccessManager>

namespace {

// Caps how much of a refused reply is kept; at the cap, reading stops and the message is built
// from what was collected.
constexpr qsizetype kErrorBodyLimit = 4096;
// What one pass over the reply reads before the parser looks at it.
constexpr qint64 kReadPiece = 64 * 1024;

const QString kNoReply = QStringLiteral("Нет ответа от сервера");
const QString kSessionExpired = QStringLiteral("Сессия истекла. Войдите снова.");
// An answer that stopped without its end mark is not a complete answer.
const QString kCutShort = QStringLiteral("Ответ оборвался. Попробуйте ещё раз.");
const QString kUnreadable = QStringLiteral("Сервер прислал ответ, который не удалось прочитать.");

} // namespace

MeetingChatRequest::MeetingChatRequest(QNetworkAccessManager *network, QByteArray body, Timeouts timeouts,
    std::shared_ptr<AsyncEventQueue<MeetingChatEvent>> events)
    : m_network(network)
    , m_body(std::move(body))
    , m_timeouts(timeouts)
    , m_events(std::move(events))
{
    // Single-shot timers: progress signals restart the inactivity one, while the total one is
    // started once and spans a resend.
    m_inactivity.setSingleShot(true);
    m_total.setSingleShot(true);
    connect(&m_inactivity, &QTimer::timeout, this, [this] { onTimeout(false); });
    connect(&m_total, &QTimer::timeout, this, [this] { onTimeout(true); });
}

MeetingChatRequest::~MeetingChatRequest()
{
    stopReply();
    // A reader that still waits sees the stream end.
    m_events->finish();
}

void MeetingChatRequest::start() { send(); }

void MeetingChatRequest::cancel()
{
    // Once the exchange is over, a late cancel cannot turn a failure into a clean end.
    if (m_over)
        return;
    finishNormally();
}

void MeetingChatRequest::send()
{
    AuthedRequest authed;
    try {
        authed = AuthSession::shared().buildAuthedRequest(
            QStringLiteral("/v1/meeting/chat"), QStringLiteral("POST"), QStringLiteral("application/json"));
    } catch (...) {
        // A failure to build the authorised request fails the stream before anything is sent.
        fail(std::current_exception());
        return;
    }
    QNetworkRequest request = authed.request;
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("User-Agent", AuthSession::userAgent());

    // Each send, including the resend after a 401, resets mode, status, error body and parser, so
    // nothing from the refused reply carries into the new one.
    m_mode = Mode::Head;
    m_status = 0;
    m_errorBody.clear();
    m_reader = MeetingChatStreamReader();
    m_reply = m_network->sendCustomRequest(request, authed.method, m_body);
    // Parenting ties the reply's lifetime to the request in case stopReply never runs.
    m_reply->setParent(this);
    connect(m_reply, &QNetworkReply::readyRead, this, &MeetingChatRequest::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &MeetingChatRequest::onFinished);
    // Any progress either way counts as data arriving.
    connect(m_reply, &QNetworkReply::uploadProgress, &m_inactivity, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::downloadProgress, &m_inactivity, qOverload<>(&QTimer::start));
    connect(m_reply, &QNetworkReply::metaDataChanged, &m_inactivity, qOverload<>(&QTimer::start));
    m_inactivity.start(m_timeouts.inactivityMs);
    // Started only on the first send, so a resend does not restart the overall limit.
    if (!m_total.isActive())
        m_total.start(m_timeouts.totalMs);
}

bool MeetingChatRequest::takeHead()
{
    if (m_mode != Mode::Head)
        return true;
    // Returns false until Qt knows the status; once the mode leaves Head, the status is never read
    // again.
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    m_status = status.toInt();
    // A 401 is retried only while no resend has happened; a second 401 is treated like any other
    // refusal.
    if (m_status == 200)
        m_mode = Mode::Stream;
    else if (m_status == 401 && !m_resent)
        m_mode = Mode::Discard401;
    else
        m_mode = Mode::ErrorBody;
    return true;
}

void MeetingChatRequest::onReadyRead()
{
    if (!m_reply || !takeHead())
        return;
    switch (m_mode) {
    case Mode::Stream:
        readStream();
        break;
    case Mode::Discard401:
    case Mode::ErrorBody:
        // Reads only what still fits under the limit: with 4000 bytes collected, at most 96 more
        // are read.
        m_errorBody += m_reply->read(kErrorBodyLimit - m_errorBody.size());
        if (m_errorBody.size() >= kErrorBodyLimit) {
            // Enough of it: the rest is never read.
            stopReply();
            // A 401 body is only drained; reaching the limit is reason enough to go on to the
            // resend.
            if (m_mode == Mode::Discard401)
                rotateAndResend();
            else
                fail(std::make_exception_ptr(
                    MeetingChatError(MeetingChatStreamReader::errorMessage(m_errorBody, m_status))));
        }
        break;
    case Mode::Head:
        break;
    }
}

void MeetingChatRequest::readStream()
{
    // Reads 64 KiB pieces until the reply is drained or stopped. Events are pushed before the
    // ended and overflow checks, so a done or error in the same piece still reaches the reader.
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray bytes = m_reply->read(kReadPiece);
        const QList<MeetingChatEvent> events = m_reader.feed(bytes);
        for (const MeetingChatEvent &event : events)
            m_events->push(event);
        if (m_reader.ended()) {
            // Whatever follows done or error is never read.
            finishNormally();
            return;
        }
        if (m_reader.overflowed()) {
            fail(std::make_exception_ptr(MeetingChatError(kUnreadable)));
            return;
        }
    }
}

void MeetingChatRequest::onFinished()
{
    if (!m_reply)
        return;
    // Error and text are captured first, because stopReply aborts the reply and lets it go.
    const QNetworkReply::NetworkError error = m_reply->error();
    const QString errorText = m_reply->errorString();
    // No status at all: a network error becomes TransportError, and a reply that finished cleanly
    // without one becomes kNoReply.
    if (!takeHead()) {
        stopReply();
        if (error != QNetworkReply::NoError)
            fail(std::make_exception_ptr(TransportError(error, errorText)));
        else
            fail(std::make_exception_ptr(MeetingChatError(kNoReply)));
        return;
    }
    switch (m_mode) {
    case Mode::Stream: {
        readStream();
        if (!m_reply)
            return; // ended by done, error or an overflow
        stopReply();
        // A transport failure wins over a cut-short answer. Otherwise the reader's finish() may
        // yield a last buffered event, and only a terminal one counts as a complete answer.
        if (DictateUpload::isTransportFailure(error)) {
            fail(std::make_exception_ptr(TransportError(error, errorText)));
            return;
        }
        const std::optional<MeetingChatEvent> last = m_reader.finish();
        if (last)
            m_events->push(*last);
        if (last && last->isTerminal())
            finishNormally();
        else
            fail(std::make_exception_ptr(MeetingChatError(kCutShort)));
        return;
    }
    case Mode::Discard401:
        // A failure to read the discarded body does not matter.
        stopReply();
        rotateAndResend();
        return;
    case Mode::ErrorBody: {
        m_errorBody += m_reply->read(kErrorBodyLimit - m_errorBody.size());
        // Qt reports the status, not the lost connection, when an error body
        // is cut short; the announced length tells.
        bool ok = false;
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        // Example: announced 10000 bytes with 2000 read is cut short, since 2000 < min(10000,
        // 4096); announced 300 with 300 read is complete.
        const bool cutShort = ok && m_errorBody.size() < qMin<qint64>(announced, kErrorBodyLimit);
        stopReply();
        if (cutShort)
            fail(std::make_exception_ptr(
                TransportError(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"))));
        else if (DictateUpload::isTransportFailure(error))
            fail(std::make_exception_ptr(TransportError(error, errorText)));
        else
            fail(std::make_exception_ptr(
                MeetingChatError(MeetingChatStreamReader::errorMessage(m_errorBody, m_status))));
        return;
    }
    case Mode::Head:
        return;
    }
}

void MeetingChatRequest::onTimeout(bool total)
{
    // m_reply is null once the exchange is over or while a token rotation runs, so a timer firing
    // then does nothing.
    if (!m_reply)
        return;
    stopReply();
    fail(std::make_exception_ptr(TransportError(QNetworkReply::TimeoutError,
        total ? QStringLiteral("The request took too long") : QStringLiteral("The request timed out"))));
}

void MeetingChatRequest::stopReply()
{
    m_inactivity.stop();
    // The pointer is cleared and the signals are disconnected before abort(), so no finished
    // signal from the abort reaches onFinished again.
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        disconnect(reply, nullptr, &m_inactivity, nullptr);
        reply->abort();
        // deleteLater, because this can run inside one of the reply's own signal handlers.
        reply->deleteLater();
    }
}

QCoro::Task<void> MeetingChatRequest::rotateAndResend()
{
    // The QPointer notices a request destroyed during the rotation; m_over notices one cancelled
    // in the meantime.
    QPointer<MeetingChatRequest> self(this);
    bool rotated = false;
    try {
        co_await AuthSession::shared().rotateAccessTokenPublic();
        rotated = true;
    } catch (...) {
    }
    if (!self || m_over)
        co_return; // cancelled meanwhile
    if (!rotated) {
        fail(std::make_exception_ptr(MeetingChatError(kSessionExpired)));
        co_return;
    }
    // With m_resent set, the next 401 goes to ErrorBody instead of another rotation.
    m_resent = true;
    send();
}

// The same steps as finishNormally, except that the queue ends with the error, which the reader
// then receives.
void MeetingChatRequest::fail(std::exception_ptr error)
{
    stopReply();
    m_total.stop();
    m_over = true;
    m_events->finish(std::move(error));
}

void MeetingChatRequest::finishNormally()
{
    stopReply();
    m_total.stop();
    m_over = true;
    m_events->finish();
}
