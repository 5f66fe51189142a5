/*
 * Each dictate() call gets a fresh event queue and a DictateUpload that shares this client's
 * network manager and timeouts. The returned generator reads that queue and holds the upload, so
 * the upload lives exactly as long as the stream.
 */
#include "Services/Dictation/BackendDictateClient.h"

BackendDictateClient::BackendDictateClient() = default;

BackendDictateClient &BackendDictateClient::shared()
{
    static BackendDictateClient client;
    return client;
}

QCoro::AsyncGenerator<DictateEvent> BackendDictateClient::dictate(const QString &audioFile, const QString &mimeType)
{
    auto events = AsyncEventQueue<DictateEvent>::create();
    auto upload = std::make_shared<DictateUpload>(&m_network, audioFile, mimeType, m_timeouts, events);
    upload->start();
    return AsyncEventQueue<DictateEvent>::consume(events, upload);
}
