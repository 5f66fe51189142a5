#pragma once

#include "Features/Meetings/Chat/MeetingChatEvent.h"
#include "Features/Meetings/Chat/MeetingChatStreamReader.h"
#include "Services/Dictation/AsyncEventQueue.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <exception>
#include <memory>

class QNetworkAccessManager;

// One question to the meeting chat: posts the request body, cures one 401
// with a token rotation and a resend, and turns the streamed answer into
// events in its queue. The queue ends after done or error; it fails when the
// answer stops without either, and with the failure of a refused request.
// Lives on the main thread; Qt's network stack does the waiting, so nothing
// here blocks it. Destroying it, or cancel(), aborts the exchange.
class MeetingChatRequest : public QObject
{
    Q_OBJECT

public:
    struct Timeouts
    {
        int inactivityMs = 35000; // between two arrivals of data
        int totalMs = 300000; // for one request and its whole answer
    };

    MeetingChatRequest(QNetworkAccessManager *network, QByteArray body, Timeouts timeouts,
        std::shared_ptr<AsyncEventQueue<MeetingChatEvent>> events);
    ~MeetingChatRequest() override;

    void start();
    // Stops the exchange at once: the events already queued are still
    // delivered, then the stream ends without a failure.
    void cancel();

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
    QByteArray m_body; // encoded once; a resend sends the same bytes
    Timeouts m_timeouts;
    std::shared_ptr<AsyncEventQueue<MeetingChatEvent>> m_events;

    bool m_resent = false;
    bool m_over = false;
    QPointer<QNetworkReply> m_reply;
    Mode m_mode = Mode::Head;
    int m_status = 0;
    QByteArray m_errorBody;
    MeetingChatStreamReader m_reader;
    QTimer m_inactivity;
    QTimer m_total;
};
