#pragma once

#include "Services/Dictation/DictateEvent.h"
#include "Services/Dictation/DictateUpload.h"

#include <QNetworkAccessManager>
#include <QString>

#include <QCoroAsyncGenerator>

// Sends a finished dictation recording to the backend and hands on the
// streamed reply event by event. Main thread only.
class BackendDictateClient final
{
public:
    static BackendDictateClient &shared();

    // Starts the upload at once and returns its events, each as soon as its
    // block of the reply is complete. The stream ends after done or error,
    // or throws DictateClientError, TransportError or the session's error.
    // Dropping the stream cancels the upload.
    QCoro::AsyncGenerator<DictateEvent> dictate(
        const QString &audioFile, const QString &mimeType = QStringLiteral("audio/m4a"));

    QNetworkAccessManager *network() { return &m_network; }

    // Tests shorten the waits; the defaults are 30 s without data and 180 s in all.
    void setTimeouts(DictateUpload::Timeouts timeouts) { m_timeouts = timeouts; }

private:
    BackendDictateClient();

    QNetworkAccessManager m_network;
    DictateUpload::Timeouts m_timeouts;
};
