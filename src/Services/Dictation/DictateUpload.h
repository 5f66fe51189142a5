#pragma once

#include "Services/Dictation/AsyncEventQueue.h"
#include "Services/Dictation/DictateEvent.h"
#include "Services/Dictation/SseParser.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

class QNetworkAccessManager;

// One dictation upload: sends the recording, cures one 401 with a token
// rotation and a resend, and turns the streamed reply into events in its
// queue. Lives on the main thread; destroying it cancels the exchange.
class DictateUpload : public QObject
{
    Q_OBJECT

public:
    struct Timeouts
    {
        int inactivityMs = 30000; // between two arrivals of data
        int totalMs = 180000; // for one request and its whole reply
    };

    DictateUpload(QNetworkAccessManager *network, QString audioFile, QString mimeType, Timeouts timeouts,
        std::shared_ptr<AsyncEventQueue<DictateEvent>> events);
    ~DictateUpload() override;

    void start();

    // The message of a failed reply: the backend's error body "message" when
    // the first bytes decode as one, else "HTTP " and the status.
    static QString extractErrorMessage(const QByteArray &body, int status);

    // Errors that come from the transport, not from an HTTP status.
    static bool isTransportFailure(QNetworkReply::NetworkError error);

private:
    enum class Mode { Head, Stream, Discard401, ErrorBody };

    void send();
    void onReadyRead();
    void onFinished();
    void onTimeout(bool total);
    bool takeHead();
    void readStream();
    void stopReply();
    QCoro::Task<void> rotateAndResend();
    void fail(std::exception_ptr error);
    void finishNormally();

    QNetworkAccessManager *m_network;
    QString m_audioFile;
    QString m_mimeType;
    Timeouts m_timeouts;
    std::shared_ptr<AsyncEventQueue<DictateEvent>> m_events;

    QByteArray m_audio;
    QString m_fileName;
    bool m_resent = false;
    QPointer<QNetworkReply> m_reply;
    Mode m_mode = Mode::Head;
    int m_status = 0;
    QByteArray m_errorBody;
    SseParser m_parser;
    QTimer m_inactivity;
    QTimer m_total;
};
