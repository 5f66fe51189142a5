#pragma once

#include "Core/Integrations/IntegrationError.h"
#include "Core/Integrations/IntegrationStatus.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The Slack workspace linked to the account and the channel last posted to.
struct SlackConnection
{
    QString teamName; // "Slack" when the backend sends none
    std::optional<QString> lastChannelId;
    std::optional<QString> lastChannelName;
    bool operator==(const SlackConnection &) const = default;
};

using SlackStatus = IntegrationStatus<SlackConnection>;

struct SlackChannel
{
    QString id;
    QString name;
    bool isPrivate = false;
    bool isMember = false;
    static SlackChannel fromJson(const QJsonObject &o); // all four keys required; throws DecodingError
    bool operator==(const SlackChannel &) const = default;
};

// A post Slack accepted (a post it did not accept is thrown as SlackError).
struct SlackPostResult
{
    bool ok = false;
    QString channelId;
    QString ts;
    std::optional<QString> channelName;
};

class SlackError : public IntegrationError
{
public:
    enum class Kind { other, reauthRequired, notConnected };
    explicit SlackError(Kind kind, QString text = {});

    Kind kind;
    QString text;
    QString description() const override;
};
