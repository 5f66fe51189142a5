#pragma once

#include "Core/Integrations/IntegrationClient.h"
#include "Core/Integrations/IntegrationTask.h"
#include "Core/Integrations/SlackTypes.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// One meeting posted to one channel. Empty key points and tasks are left out
// of the body; the other optional values are sent as given when present.
struct SlackPost
{
    std::optional<QString> meetingId;
    QString channelId;
    std::optional<QString> channelName;
    QString title;
    std::optional<QString> summaryText;
    QStringList keyPoints;
    QList<IntegrationTask> tasks; // title, owner and due date only
    std::optional<QString> metaLine;

    QJsonObject toJson() const;
};

// The program's view of the Slack link held by the backend: status, browser
// consent, disconnect, the workspace's channels and posting a meeting, through
// "/v1/integrations/slack". Main thread only.
class SlackClient : public IntegrationClient<SlackConnection>
{
    Q_OBJECT

public:
    static SlackClient &shared();
    explicit SlackClient(QObject *parent = nullptr); // the program uses shared()

    // Opens the consent page with a fresh one-time state; logs
    // "slack_connect_start_failed: …" when that fails. True when opened.
    QCoro::Task<bool> connectStart();
    // Finishes a link after the browser came back through talvona:// (the
    // caller has matched the one-time state). Refreshes the status in every
    // case; logs "slack_finalize_failed: …" on failure. Never throws.
    QCoro::Task<bool> finalize(QString linkToken);

    // The channels in the backend's order. Throws SlackError for every
    // failure the backend reports (its codes for an expired or missing link
    // also change the status), or the transport or decoding error unchanged.
    QCoro::Task<QList<SlackChannel>> fetchChannels();
    // Posts the meeting. A reply in which Slack did not accept the post
    // (ok false) is a failure, thrown as SlackError like the others.
    QCoro::Task<SlackPostResult> postMeeting(SlackPost post);

    // Records the channel last posted to in the connected record only.
    void rememberChannel(const QString &channelId, const std::optional<QString> &channelName);

    // The text a post Slack did not accept is reported with.
    static QString notDeliveredText();

protected:
    SlackConnection connectionFromReply(const QJsonObject &reply) const override;

private:
    std::exception_ptr mapError(std::exception_ptr error);
};
