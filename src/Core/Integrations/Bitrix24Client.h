#pragma once

#include "Core/Integrations/Bitrix24Types.h"
#include "Core/Integrations/IntegrationClient.h"
#include "Core/Integrations/IntegrationTask.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

// What a Bitrix24 task push sends; absent values are left out of the body.
struct BitrixTaskPush
{
    std::optional<QString> meetingId;
    std::optional<QString> groupId;
    QString responsibleId;
    std::optional<QString> meetingTitle;
    QList<IntegrationTask> tasks; // importance and confidence are not sent

    QJsonObject toJson() const;
};

// The program's view of the Bitrix24 portal the backend is linked to. The
// user connects by pasting the portal's incoming-webhook URL, which is handed
// to the backend as given and otherwise treated as a secret: never kept,
// logged or shown, and cut out of any error text. This client logs nothing.
// Main thread only.
class Bitrix24Client : public IntegrationClient<Bitrix24Connection>
{
    Q_OBJECT

public:
    static Bitrix24Client &shared();
    explicit Bitrix24Client(QObject *parent = nullptr); // the program uses shared()

    // The text of the last failed connect, for the settings page.
    std::optional<QString> lastError() const { return m_lastError; }

    using QObject::connect; // the signal connections stay reachable beside connect(webhookUrl)

    // Links the portal. True once the backend accepted it (the status is then
    // refreshed); otherwise false with lastError() set. Never throws.
    QCoro::Task<bool> connect(QString webhookUrl);

    // Failures throw Bitrix24Error for every failure the backend reports (its
    // codes for an expired or missing link also change the status), or the
    // transport or decoding error unchanged.
    QCoro::Task<QList<BitrixGroup>> fetchGroups();
    QCoro::Task<QList<BitrixUser>> fetchUsers();
    // A reply naming failed tasks is returned (see BitrixSendResult::isComplete).
    QCoro::Task<BitrixSendResult> sendTasks(BitrixTaskPush push);

    // `text` with the webhook URL, and each longer piece of its path, replaced
    // by a mark: a backend that echoes the URL in its message cannot leak it.
    static QString withoutWebhook(QString text, const QString &webhookUrl);

Q_SIGNALS:
    void lastErrorChanged();

protected:
    Bitrix24Connection connectionFromReply(const QJsonObject &reply) const override;

private:
    void setLastError(std::optional<QString> text);
    std::exception_ptr mapError(std::exception_ptr error);

    std::optional<QString> m_lastError;
};
