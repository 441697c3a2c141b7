#pragma once

#include "app/toolchain/credential_vault.hpp"
#include "platform/async/awaitable.hpp"

#include <optional>
#include <string>

namespace tarvik {

/// The store of one secret text of the cloud client (the session, the pending sign-in,
/// the offline account copy).
class CustomerSessionStore {
 public:
  virtual ~CustomerSessionStore() = default;
  virtual awaitable<std::optional<std::string>> read() = 0;
  virtual awaitable<void> write(std::string text) = 0;
  virtual awaitable<void> clear() = 0;
};

/// Where the analytics installation id is kept.
class AnalyticsInstallationStore {
 public:
  virtual ~AnalyticsInstallationStore() = default;
  virtual awaitable<std::optional<std::string>> read() = 0;
  virtual awaitable<void> write(std::string id) = 0;
};

/// The origin (scheme, host and port, no path) of an API base address: the account of
/// every vault entry of the cloud client.
std::string apiOriginOf(const std::string& apiBaseAddress);

/// Which vault entry a `DesktopCustomerSessionStore` uses.
enum class CustomerSessionEntry { session, pending, offline };

/// A `CustomerSessionStore` over one vault entry, keyed by the API origin.
class DesktopCustomerSessionStore : public CustomerSessionStore {
 public:
  DesktopCustomerSessionStore(CredentialVault& vault, const std::string& apiBaseAddress,
                              CustomerSessionEntry entry = CustomerSessionEntry::session);

  awaitable<std::optional<std::string>> read() override;
  awaitable<void> write(std::string text) override;
  awaitable<void> clear() override;

  const CredentialKey& key() const { return key_; }

 private:
  CredentialVault& vault_;
  CredentialKey key_;
};

/// The analytics installation id in the vault, keyed by the API origin.
class DesktopAnalyticsInstallationStore : public AnalyticsInstallationStore {
 public:
  DesktopAnalyticsInstallationStore(CredentialVault& vault, const std::string& apiBaseAddress);

  awaitable<std::optional<std::string>> read() override;
  awaitable<void> write(std::string id) override;

 private:
  CredentialVault& vault_;
  CredentialKey key_;
};

}  // namespace tarvik
