#pragma once

#include "app/toolchain/credential_vault.hpp"

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace tarvik {

/// A credential vault that keeps its entries in memory, for tests. `failNext` makes the next
/// operation of a kind ("store", "lookup", "clear") fail once.
class InMemoryCredentialVault : public CredentialVault {
 public:
  awaitable<void> store(const CredentialKey& key, std::string secret) override;
  awaitable<std::optional<std::string>> lookup(const CredentialKey& key) override;
  awaitable<void> clear(const CredentialKey& key) override;

  /// The stored text of `service` (any account), for assertions.
  std::optional<std::string> entry(const std::string& service) const;
  void put(const CredentialKey& key, std::string secret) { entries_[{key.service(), key.account()}] = std::move(secret); }
  void failNext(std::string operation) { failures_[std::move(operation)] += 1; }
  /// Every operation fails as on a desktop without a keyring, until set back.
  void setUnavailable(bool unavailable) { unavailable_ = unavailable; }
  int operations(const std::string& operation) const;

 private:
  void maybeFail(const std::string& operation);
  std::map<std::pair<std::string, std::string>, std::string> entries_;
  std::map<std::string, int> failures_;
  std::map<std::string, int> counts_;
  bool unavailable_ = false;
};

}  // namespace tarvik
