/*
 * Fetches the release list over HTTP with a 30 s transfer time-out and a 4 MiB body cap, then
 * hands the body to ReleaseFeed::decode. done is called once, with either the releases or a
 * Russian error.
 */
#include "Services/Updates/ReleaseFeedClient.h"

#include "Core/Net/TransportError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace ReleaseFeedClient {

namespace {

    constexpr int kTimeoutMs = 30000;
    constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;

} // namespace

void load(QNetworkAccessManager *network, const QUrl &base, Done done)
{
    const std::optional<QUrl> url = ReleaseFeed::url(base);
    if (!url) {
        // This is deferred through the event loop so that done never runs before load returns,
        // just as on the network path.
        QTimer::singleShot(0, network, [done] { done({ std::nullopt, QStringLiteral("неверный адрес сервера") }); });
        return;
    }
    QNetworkRequest request(*url);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply = network->get(request);
    // A list is a few kilobytes; a server that sends on and on is cut off.
    auto tooLong = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLong](qint64 received, qint64) {
        if (received > kMaxBodyBytes && !*tooLong) {
            *tooLong = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done, tooLong] {
        reply->deleteLater();
        // abort() also finishes the reply with a cancel error, so the size flag is tested first to
        // report the real cause.
        if (*tooLong) {
            done({ std::nullopt, QStringLiteral("ответ сервера слишком велик") });
            return;
        }
        // No status code means no HTTP response arrived. Any status, even an error page, goes on
        // to decoding.
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            QNetworkReply::NetworkError error = reply->error();
            // Nothing else aborts: Qt reports its transfer time-out as a cancel.
            if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::NoError)
                error = QNetworkReply::TimeoutError;
            done({ std::nullopt, TransportError::userMessage(error) });
            return;
        }
        const QByteArray body = reply->readAll();
        Result result;
        result.releases = ReleaseFeed::decode(body, &result.error);
        done(std::move(result));
    });
}

} // namespace ReleaseFeedClient
