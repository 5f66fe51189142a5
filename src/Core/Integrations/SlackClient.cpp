#include "Core/Integrations/SlackClient.h"

#include "Core/Integrations/IntegrationLink.h"

SlackClient &SlackClient::shared()
{
    static SlackClient instance;
    return instance;
}

QCoro::Task<bool> SlackClient::finalize(QString linkToken)
{
    return IntegrationLink::finalize(
        QStringLiteral("/v1/integrations/slack/finalize"), QStringLiteral("slack"), std::move(linkToken));
}
