/*
 * Connects the program to the backend's Slack integration. It builds the post body, decodes the
 * connection record and the channel list, and turns backend failures into SlackError.
 * fetchChannels and postMeeting send through AuthSession's authenticated request under the base
 * path, catch any failure and pass it to mapError. For some codes, mapError also moves the shared
 * status to reauth-required or disconnected. rememberChannel edits the same status record that
 * connectionFromReply fills.
 */
#include "Core/Integrations/SlackClient.h"

#include "Core/Net/BackendError.h"

#include <QJsonArray>

using namespace BackendJson;

QJsonObject SlackPost::toJson() const
{
    // channelId and title are always written, even when empty; the optional fields go through
    // IntegrationJson::put.
    QJsonObject o;
    IntegrationJson::put(o, QStringLiteral("meetingId"), meetingId);
    o.insert(QStringLiteral("channelId"), channelId);
    IntegrationJson::put(o, QStringLiteral("channelName"), channelName);
    o.insert(QStringLiteral("title"), title);
    IntegrationJson::put(o, QStringLiteral("summaryText"), summaryText);
    if (!keyPoints.isEmpty())
        o.insert(QStringLiteral("keyPoints"), QJsonArray::fromStringList(keyPoints));
    // Each task is reduced to its Slack form; an empty task list leaves the key out rather than
    // sending an empty array.
    if (!tasks.isEmpty()) {
        QJsonArray list;
        for (const IntegrationTask &t : tasks)
            list.append(t.toSlackJson());
        o.insert(QStringLiteral("tasks"), list);
    }
    IntegrationJson::put(o, QStringLiteral("metaLine"), metaLine);
    return o;
}

SlackClient &SlackClient::shared()
{
    static SlackClient instance;
    return instance;
}

SlackClient::SlackClient(QObject *parent)
    : IntegrationClient(QStringLiteral("/v1/integrations/slack"), QStringLiteral("slack"), parent)
{
}

SlackConnection SlackClient::connectionFromReply(const QJsonObject &reply) const
{
    optionalString(reply, QStringLiteral("teamId")); // read for its type, not kept
    optionalString(reply, QStringLiteral("botUserId"));
    // Values follow SlackConnection's field order: team name, last channel id, last channel name.
    // A missing or null team name becomes "Slack".
    return { optionalString(reply, QStringLiteral("teamName")).value_or(QStringLiteral("Slack")),
        optionalString(reply, QStringLiteral("lastChannelId")),
        optionalString(reply, QStringLiteral("lastChannelName")) };
}

QCoro::Task<bool> SlackClient::connectStart()
{
    // AuthStore issues the one-time state only when startBrowserConsent calls this lambda.
    return startBrowserConsent([] { return AuthStore::shared().issueSlackPendingState(); });
}

QCoro::Task<bool> SlackClient::finalize(QString linkToken) { return finalizeLink(std::move(linkToken)); }

QCoro::Task<QList<SlackChannel>> SlackClient::fetchChannels()
{
    // The guard shows whether this client still exists once the await resumes; if it is gone, the
    // original exception is rethrown without mapping.
    QPointer<SlackClient> self(this);
    std::exception_ptr failure;
    QList<SlackChannel> channels;
    try {
        const auto reply = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(
            basePath() + QStringLiteral("/channels"));
        const QJsonArray list = IntegrationJson::requireArray(reply.object, QStringLiteral("channels"));
        for (const QJsonObject &o : IntegrationJson::objectsOf(list, QStringLiteral("channels")))
            channels.append(SlackChannel::fromJson(o));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(self ? mapError(failure) : failure);
    co_return channels;
}

QCoro::Task<SlackPostResult> SlackClient::postMeeting(SlackPost post)
{
    QPointer<SlackClient> self(this);
    std::exception_ptr failure;
    SlackPostResult result;
    try {
        const auto reply
            = co_await AuthSession::shared().authedRequest<IntegrationJson::Reply>(basePath() + QStringLiteral("/post"),
                QStringLiteral("POST"), IntegrationJson::compact(post.toJson()), QStringLiteral("application/json"));
        // All three keys are required. A reply missing ok, channelId or ts throws DecodingError,
        // which reaches the caller unchanged because mapError converts only BackendError.
        result.ok = requireBool(reply.object, QStringLiteral("ok"));
        result.channelId = requireString(reply.object, QStringLiteral("channelId"));
        result.ts = requireString(reply.object, QStringLiteral("ts"));
        result.channelName = optionalString(reply.object, QStringLiteral("channelName"));
        // When the reply names no channel, the name the caller posted with is kept.
        if (!result.channelName)
            result.channelName = post.channelName;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(self ? mapError(failure) : failure);
    // Checked after the error path, so a decoded ok=false becomes a SlackError with the fixed
    // not-delivered text.
    if (!result.ok)
        throw SlackError(SlackError::Kind::other, notDeliveredText());
    co_return result;
}

QString SlackClient::notDeliveredText() { return QStringLiteral("Slack не принял сообщение — оно не отправлено."); }

void SlackClient::rememberChannel(const QString &channelId, const std::optional<QString> &channelName)
{
    if (!isConnected())
        return;
    // Only the last-channel fields change and the team name is kept; a nullopt name clears any
    // stored name.
    SlackConnection c = *status().connection;
    c.lastChannelId = channelId;
    c.lastChannelName = channelName;
    setStatus(SlackStatus::connectedWith(c));
}

// Known codes also settle the status before conversion: "slack_not_connected" marks the link
// disconnected and gives Kind::notConnected. Any other BackendError keeps its message as
// Kind::other.
std::exception_ptr SlackClient::mapError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendError &e) {
        if (e.code == QLatin1String("slack_reauth_required")) {
            settle(SlackStatus::of(IntegrationState::reauthRequired));
            return std::make_exception_ptr(SlackError(SlackError::Kind::reauthRequired));
        }
        if (e.code == QLatin1String("slack_not_connected")) {
            settle(SlackStatus::of(IntegrationState::disconnected));
            return std::make_exception_ptr(SlackError(SlackError::Kind::notConnected));
        }
        return std::make_exception_ptr(SlackError(SlackError::Kind::other, e.message));
    } catch (...) {
    }
    // Transport, decoding and other non-backend exceptions come back as the same exception
    // pointer.
    return error;
}
