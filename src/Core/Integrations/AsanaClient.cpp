#include "Core/Integrations/AsanaClient.h"

#include "Core/Integrations/IntegrationLink.h"

AsanaClient &AsanaClient::shared()
{
    static AsanaClient instance;
    return instance;
}

QCoro::Task<bool> AsanaClient::finalize(QString linkToken)
{
    return IntegrationLink::finalize(
        QStringLiteral("/v1/integrations/asana/finalize"), QStringLiteral("asana"), std::move(linkToken));
}
