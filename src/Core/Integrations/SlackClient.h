#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

// The program's client of the backend's Slack integration. Main thread only.
class SlackClient : public QObject
{
    Q_OBJECT

public:
    static SlackClient &shared();

    // Finishes a link after the consent page came back through talvona://
    // (the caller has checked the one-time state). True when the backend
    // accepted the link token; failures are logged. Never throws.
    QCoro::Task<bool> finalize(QString linkToken);

private:
    SlackClient() = default;
};
