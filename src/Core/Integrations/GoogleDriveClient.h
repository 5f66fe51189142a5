#pragma once

#include "Core/Integrations/IntegrationClient.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The Google account linked to the user's account, as the backend reports it.
struct GoogleDriveConnection
{
    std::optional<QString> email;
    std::optional<QString> name;
    bool operator==(const GoogleDriveConnection &) const = default;
};

using GoogleDriveStatus = IntegrationStatus<GoogleDriveConnection>;

// The program's view of the Google Drive link held by the backend, which does
// all Drive work itself: status, browser consent and disconnect, through
// "/v1/integrations/google-drive". Main thread only.
class GoogleDriveClient : public IntegrationClient<GoogleDriveConnection>
{
    Q_OBJECT

public:
    static GoogleDriveClient &shared();
    explicit GoogleDriveClient(QObject *parent = nullptr); // the program uses shared()

    // Opens the consent page with a fresh one-time state; logs
    // "gdrive_connect_start_failed: …" when that fails. True when opened.
    QCoro::Task<bool> connectStart();
    // Finishes a link after the browser came back through talvona:// (the
    // caller has matched the one-time state). Refreshes the status in every
    // case; logs "gdrive_finalize_failed: …" on failure. Never throws.
    QCoro::Task<bool> finalize(QString linkToken);

protected:
    GoogleDriveConnection connectionFromReply(const QJsonObject &reply) const override;
};
