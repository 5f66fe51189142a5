#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

// The program's client of the backend's Google Drive integration. Main thread only.
class GoogleDriveClient : public QObject
{
    Q_OBJECT

public:
    static GoogleDriveClient &shared();

    // Finishes a link after the consent page came back through talvona://
    // (the caller has checked the one-time state). True when the backend
    // accepted the link token; failures are logged. Never throws.
    QCoro::Task<bool> finalize(QString linkToken);

private:
    GoogleDriveClient() = default;
};
