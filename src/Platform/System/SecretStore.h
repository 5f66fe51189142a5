#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The desktop's secret storage (the Secret Service on Linux), holding one
// secret per account name. Calls block briefly on D-Bus; use them only at the
// few moments a secret is read or changed, on the main thread.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    // The secret, or nullopt when there is none or the service cannot be reached.
    virtual std::optional<QByteArray> read(const QString &account) = 0;
    // True only when the service confirmed that it holds the secret.
    virtual bool write(const QString &account, const QByteArray &secret) = 0;
    // True when no secret is left for the account.
    virtual bool remove(const QString &account) = 0;

    // The process-wide store: libsecret unless another was installed before
    // first use (see Platform/Seam.h).
    static SecretStore &shared();
    static void install(std::unique_ptr<SecretStore> store);
};
