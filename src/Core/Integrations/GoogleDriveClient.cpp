#include "Core/Integrations/GoogleDriveClient.h"

#include "Core/Integrations/IntegrationLink.h"

GoogleDriveClient &GoogleDriveClient::shared()
{
    static GoogleDriveClient instance;
    return instance;
}

QCoro::Task<bool> GoogleDriveClient::finalize(QString linkToken)
{
    return IntegrationLink::finalize(
        QStringLiteral("/v1/integrations/google-drive/finalize"), QStringLiteral("gdrive"), std::move(linkToken));
}
