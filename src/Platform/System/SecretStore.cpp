#include "Platform/System/SecretStore.h"

#include "Platform/System/SecretStoreLibsecret.h"

namespace {
std::unique_ptr<SecretStore> &instance()
{
    static std::unique_ptr<SecretStore> store;
    return store;
}
} // namespace

SecretStore &SecretStore::shared()
{
    if (!instance())
        instance() = std::make_unique<SecretStoreLibsecret>();
    return *instance();
}

void SecretStore::installForTesting(std::unique_ptr<SecretStore> store) { instance() = std::move(store); }
