/*
 * Encodes a chat question as compact JSON and starts a MeetingChatRequest that pushes its events
 * into a fresh AsyncEventQueue. The caller gets a MeetingChatStream. Its generator consumes the
 * queue and receives the strong reference to the request. The stream itself keeps only a weak one,
 * which it uses for cancelling.
 */
#include "Features/Meetings/Chat/MeetingChatClient.h"

#include "Core/Net/BackendJson.h"

#include <QJsonArray>
#include <QJsonDocument>

QJsonObject MeetingChatClient::Message::toJson() const
{
    return QJsonObject { { QStringLiteral("role"), role }, { QStringLiteral("content"), content } };
}

MeetingChatClient::Message MeetingChatClient::Message::fromJson(const QJsonObject &o)
{
    return Message { BackendJson::requireString(o, QStringLiteral("role")),
        BackendJson::requireString(o, QStringLiteral("content")) };
}

MeetingChatClient &MeetingChatClient::shared()
{
    // A function-local static, built on first use and shared by every caller.
    static MeetingChatClient client;
    return client;
}

QByteArray MeetingChatClient::requestBody(const QString &meetingId, const QString &transcript,
    const std::optional<QString> &title, const std::optional<QString> &summary, const QList<Message> &history)
{
    QJsonArray messages;
    for (const Message &m : history)
        messages.append(m.toJson());
    QJsonObject body { { QStringLiteral("meetingId"), meetingId }, { QStringLiteral("transcript"), transcript },
        { QStringLiteral("messages"), messages } };
    if (title)
        body.insert(QStringLiteral("title"), *title);
    if (summary)
        body.insert(QStringLiteral("summary"), *summary);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

MeetingChatStream MeetingChatClient::ask(const QString &meetingId, const QString &transcript,
    const std::optional<QString> &title, const std::optional<QString> &summary, const QList<Message> &history)
{
    // The queue exists before the request, so the request has somewhere to push from its very
    // first event.
    auto events = AsyncEventQueue<MeetingChatEvent>::create();
    auto request = std::make_shared<MeetingChatRequest>(
        &m_network, requestBody(meetingId, transcript, title, summary, history), m_timeouts, events);
    request->start();
    std::weak_ptr<MeetingChatRequest> weak = request;
    // The strong reference is moved into the consumer and only a weak one stays with the stream,
    // so a canceller never keeps the request alive.
    return MeetingChatStream(AsyncEventQueue<MeetingChatEvent>::consume(events, std::move(request)), std::move(weak));
}
