#pragma once

#include "app/toolchain/credential_vault.hpp"

namespace tarvik {

/// The desktop credential store: the Secret Service on the session bus (the keyring
/// daemon). Each entry carries the key's service and account as attributes and its
/// target name as label. The D-Bus calls block, so they run off the event loop.
class SecretServiceCredentialBackend final : public CredentialStoreBackend {
 public:
  awaitable<bool> isAvailable() override;
  std::string storeName() const override { return "Secret Service 키링"; }
  awaitable<void> store(const CredentialKey& key, const std::string& secret) override;
  awaitable<std::optional<std::string>> lookup(const CredentialKey& key) override;
  awaitable<void> clear(const CredentialKey& key) override;
  awaitable<std::optional<std::optional<std::string>>> lookupIfAvailable(const CredentialKey& key) override;
};

}  // namespace tarvik
