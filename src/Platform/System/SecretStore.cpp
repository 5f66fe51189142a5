/*
 * Routes the process-wide secret store to an installed one or, by default, the libsecret store.
 */
#include "Platform/System/SecretStore.h"

#include "Platform/Seam.h"
#include "Platform/System/SecretStoreLibsecret.h"

SecretStore &SecretStore::shared() { return Seam<SecretStore>::shared<SecretStoreLibsecret>(); }

void SecretStore::install(std::unique_ptr<SecretStore> store) { Seam<SecretStore>::install(std::move(store)); }
