#pragma once

#include "Features/Meetings/Chat/MeetingChatEvent.h"
#include "Features/Meetings/Chat/MeetingChatRequest.h"

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>

#include <QCoroAsyncGenerator>

#include <memory>
#include <optional>

// The answer to one chat question as it streams in. `events()` is iterated
// once; it yields zero or more chunks, then at most one done or error, and
// then ends. It throws MeetingChatError (a refused request, an answer that
// stopped without its end), the session's BackendError, or TransportError.
// Dropping it aborts the request.
class MeetingChatStream
{
public:
    MeetingChatStream(QCoro::AsyncGenerator<MeetingChatEvent> events, std::weak_ptr<MeetingChatRequest> request)
        : m_events(std::move(events))
        , m_request(std::move(request))
    {
    }

    QCoro::AsyncGenerator<MeetingChatEvent> &events() { return m_events; }

    // A handle that stops the request from outside the reading loop: the
    // events already received are still delivered, then the stream ends
    // without a failure. Harmless once the stream has ended or gone.
    std::function<void()> canceller() const
    {
        return [weak = m_request] {
            if (const auto request = weak.lock())
                request->cancel();
        };
    }

private:
    QCoro::AsyncGenerator<MeetingChatEvent> m_events;
    std::weak_ptr<MeetingChatRequest> m_request;
};

// Asks the backend questions about one meeting ("/v1/meeting/chat") and
// streams the answers back. Keeps no conversation: every question carries the
// whole history. Questions are independent and may run side by side. Nothing
// is logged. Main thread only.
class MeetingChatClient final
{
public:
    struct Message
    {
        QString role; // "user" or "assistant"
        QString content;

        bool operator==(const Message &) const = default;
        QJsonObject toJson() const;
        // Both keys required, both strings; throws DecodingError otherwise.
        static Message fromJson(const QJsonObject &o);
    };

    static MeetingChatClient &shared();

    // Sends the question at once and returns its answer stream. The history
    // goes out unchanged as "messages"; title and summary are left out of the
    // body when absent (an empty string is still sent).
    MeetingChatStream ask(const QString &meetingId, const QString &transcript, const std::optional<QString> &title,
        const std::optional<QString> &summary, const QList<Message> &history);

    // The request body, as ask() sends it.
    static QByteArray requestBody(const QString &meetingId, const QString &transcript,
        const std::optional<QString> &title, const std::optional<QString> &summary, const QList<Message> &history);

    QNetworkAccessManager *network() { return &m_network; }

    // Tests shorten the waits; the defaults are 35 s without data and 300 s in all.
    void setTimeouts(MeetingChatRequest::Timeouts timeouts) { m_timeouts = timeouts; }

private:
    MeetingChatClient() = default;

    QNetworkAccessManager m_network;
    MeetingChatRequest::Timeouts m_timeouts;
};
