#pragma once

#include "app/toolchain/credential_key.hpp"
#include "platform/async/awaitable.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tarvik {

/// The one place secrets live: the operating system's credential store. There is no
/// fallback to files, the workspace or environment variables.
class CredentialVault {
 public:
  virtual ~CredentialVault() = default;
  virtual awaitable<void> store(const CredentialKey& key, std::string secret) = 0;
  virtual awaitable<std::optional<std::string>> lookup(const CredentialKey& key) = 0;
  virtual awaitable<void> clear(const CredentialKey& key) = 0;
};

/// The credential store cannot be used on this machine.
class CredentialVaultUnavailable : public std::runtime_error {
 public:
  explicit CredentialVaultUnavailable(std::string message);
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

/// The credential store refused or garbled one operation ("store", "lookup", "clear").
class CredentialStoreFailure : public std::runtime_error {
 public:
  CredentialStoreFailure(std::string operation, std::string message);
  const std::string& operation() const { return operation_; }
  const std::string& message() const { return message_; }

 private:
  std::string operation_;
  std::string message_;
};

/// What the vault needs of a store, without the vault's checks. A missing entry is
/// nothing on lookup and a successful clear.
class CredentialStoreBackend {
 public:
  virtual ~CredentialStoreBackend() = default;
  virtual awaitable<bool> isAvailable() = 0;
  /// The store's name as messages show it.
  virtual std::string storeName() const = 0;
  virtual awaitable<void> store(const CredentialKey& key, const std::string& secret) = 0;
  virtual awaitable<std::optional<std::string>> lookup(const CredentialKey& key) = 0;
  virtual awaitable<void> clear(const CredentialKey& key) = 0;
  /// The availability check and the lookup together, nothing when the store is unavailable.
  /// A store whose calls block answers both in one trip off the event loop.
  virtual awaitable<std::optional<std::optional<std::string>>> lookupIfAvailable(const CredentialKey& key);
};

/// The vault over the operating system's store: refuses empty secrets (they could not be
/// told from a cleared entry), refuses to work while the store is unavailable, and reads
/// every write back.
class OsCredentialVault final : public CredentialVault {
 public:
  explicit OsCredentialVault(std::shared_ptr<CredentialStoreBackend> backend);

  /// The vault over the desktop's Secret Service.
  static std::shared_ptr<OsCredentialVault> desktop();

  awaitable<void> store(const CredentialKey& key, std::string secret) override;
  awaitable<std::optional<std::string>> lookup(const CredentialKey& key) override;
  awaitable<void> clear(const CredentialKey& key) override;

 private:
  awaitable<void> requireStore();
  std::shared_ptr<CredentialStoreBackend> backend_;
};

}  // namespace tarvik
