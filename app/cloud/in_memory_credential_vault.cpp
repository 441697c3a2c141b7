#include "app/cloud/in_memory_credential_vault.hpp"

#include <stdexcept>

namespace tarvik {

void InMemoryCredentialVault::maybeFail(const std::string& operation) {
  counts_[operation] += 1;
  if (unavailable_) throw CredentialVaultUnavailable("test vault has no store");
  auto it = failures_.find(operation);
  if (it != failures_.end() && it->second > 0) {
    --it->second;
    throw std::runtime_error("test vault refused " + operation);
  }
}

awaitable<void> InMemoryCredentialVault::store(const CredentialKey& key, std::string secret) {
  maybeFail("store");
  entries_[{key.service(), key.account()}] = std::move(secret);
  co_return;
}

awaitable<std::optional<std::string>> InMemoryCredentialVault::lookup(const CredentialKey& key) {
  maybeFail("lookup");
  auto it = entries_.find({key.service(), key.account()});
  if (it == entries_.end()) co_return std::nullopt;
  co_return it->second;
}

awaitable<void> InMemoryCredentialVault::clear(const CredentialKey& key) {
  maybeFail("clear");
  entries_.erase({key.service(), key.account()});
  co_return;
}

std::optional<std::string> InMemoryCredentialVault::entry(const std::string& service) const {
  for (const auto& [key, value] : entries_) {
    if (key.first == service) return value;
  }
  return std::nullopt;
}

int InMemoryCredentialVault::operations(const std::string& operation) const {
  auto it = counts_.find(operation);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace tarvik
