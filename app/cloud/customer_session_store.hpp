#pragma once

#include "app/toolchain/credential_vault.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/net/secret_string.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <memory>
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

/// A store whose first read starts when the store is made, ahead of the code that asks for
/// it: the program's start reads the stored session while it still waits for other answers.
/// The first `read()` takes that read's outcome, its failure rethrown there as the store's
/// own read would throw it. A write or clear before that drops the early read, so no read
/// answers what was stored before them; every later read goes to `inner`. Loop thread only.
class EarlyReadSessionStore final : public CustomerSessionStore {
 public:
  EarlyReadSessionStore(boost::asio::any_io_executor executor, std::shared_ptr<CustomerSessionStore> inner);

  awaitable<std::optional<std::string>> read() override;
  awaitable<void> write(std::string text) override;
  awaitable<void> clear() override;

 private:
  std::shared_ptr<CustomerSessionStore> inner_;
  std::optional<platform::SharedResult<std::optional<platform::SecretString>>> early_;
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
