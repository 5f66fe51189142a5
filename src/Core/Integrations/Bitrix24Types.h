#pragma once

#include "Core/Integrations/IntegrationError.h"
#include "Core/Integrations/IntegrationStatus.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The Bitrix24 portal linked to the account, as the backend's status reports it.
struct Bitrix24Connection
{
    std::optional<QString> portalDomain;
    std::optional<QString> lastGroupId;
    std::optional<QString> lastGroupName;
    std::optional<QString> defaultResponsibleId;
    bool operator==(const Bitrix24Connection &) const = default;
};

using Bitrix24Status = IntegrationStatus<Bitrix24Connection>;

struct BitrixGroup
{
    QString id;
    QString name;
    static BitrixGroup fromJson(const QJsonObject &o); // throws DecodingError
    bool operator==(const BitrixGroup &) const = default;
};

struct BitrixUser
{
    QString id;
    QString name;
    std::optional<QString> email;
    static BitrixUser fromJson(const QJsonObject &o);
    bool operator==(const BitrixUser &) const = default;
};

struct BitrixTaskError
{
    qint64 index = 0; // as the backend counts it
    QString message;
    static BitrixTaskError fromJson(const QJsonObject &o);
    bool operator==(const BitrixTaskError &) const = default;
};

struct BitrixSendResult
{
    QStringList created; // one id per task created in Bitrix24
    QList<BitrixTaskError> errors;
    int sentCount = 0; // tasks in the request

    // Every sent task was created and none failed.
    bool isComplete() const { return errors.isEmpty() && created.size() >= sentCount; }
};

class Bitrix24Error : public IntegrationError
{
public:
    enum class Kind { other, reauthRequired, notConnected };
    explicit Bitrix24Error(Kind kind, QString text = {});

    Kind kind;
    QString text;
    QString description() const override;
};
