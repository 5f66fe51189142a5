/*
 * Links the user's Google account through the shared integration base. Status, consent and
 * finalize all run there under the Drive base path; this client only decodes the account fields
 * and supplies the Drive pending state.
 */
#include "Core/Integrations/GoogleDriveClient.h"

GoogleDriveClient &GoogleDriveClient::shared()
{
    static GoogleDriveClient instance;
    return instance;
}

GoogleDriveClient::GoogleDriveClient(QObject *parent)
    : IntegrationClient(QStringLiteral("/v1/integrations/google-drive"), QStringLiteral("gdrive"), parent)
{
}

GoogleDriveConnection GoogleDriveClient::connectionFromReply(const QJsonObject &reply) const
{
    // Both fields are optional; a missing one becomes nullopt.
    return { BackendJson::optionalString(reply, QStringLiteral("googleEmail")),
        BackendJson::optionalString(reply, QStringLiteral("googleName")) };
}

QCoro::Task<bool> GoogleDriveClient::connectStart()
{
    // The lambda lets the base issue the one-time state only when consent starts.
    return startBrowserConsent([] { return AuthStore::shared().issueGoogleDrivePendingState(); });
}

QCoro::Task<bool> GoogleDriveClient::finalize(QString linkToken) { return finalizeLink(std::move(linkToken)); }
