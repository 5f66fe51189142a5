#pragma once

#include "Platform/System/SecretStore.h"

#include <QMap>
#include <QStringList>

// An in-memory secret store for tests. It writes each call it gets into
// `calls` ("read:<account>;write:<account>;remove:<account>") and can act as a
// missing service (`available` false) or one that refuses writes.
// Install it with SecretStore::install() before the token store is first used.
class FakeSecretStore final : public SecretStore
{
public:
    QMap<QString, QByteArray> items;
    bool available = true;
    bool failWrites = false;
    QStringList log;

    QString calls() const { return log.join(QLatin1Char(';')); }

    std::optional<QByteArray> read(const QString &account) override
    {
        log << QStringLiteral("read:") + account;
        if (!available || !items.contains(account))
            return std::nullopt;
        return items.value(account);
    }

    bool write(const QString &account, const QByteArray &secret) override
    {
        log << QStringLiteral("write:") + account;
        if (!available || failWrites)
            return false;
        items.insert(account, secret);
        return true;
    }

    bool remove(const QString &account) override
    {
        log << QStringLiteral("remove:") + account;
        if (!available)
            return false;
        items.remove(account);
        return true;
    }
};
