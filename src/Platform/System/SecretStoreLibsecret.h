#pragma once

#include "Platform/System/SecretStore.h"

// Secrets in the freedesktop Secret Service through libsecret: one item per
// account in the default collection, schema "ru.talvona.tokens" with the
// attribute "account". When the service is missing or stays locked every call
// fails softly and one warning is logged for the whole run.
class SecretStoreLibsecret final : public SecretStore
{
public:
    std::optional<QByteArray> read(const QString &account) override;
    bool write(const QString &account, const QByteArray &secret) override;
    bool remove(const QString &account) override;

private:
    void warnOnce(const char *operation, const QString &why);
    bool m_warned = false;
};
