#pragma once

#include "platform/async/awaitable.hpp"

#include <optional>
#include <string>

namespace tarvik {

/// The address of one secret in the operating system's credential store: a service in
/// the product's namespace and an account (the cloud API's origin).
struct SecretKey {
  std::string service;
  std::string account;
  bool operator==(const SecretKey&) const = default;
};

/// What the cloud client needs of the credential vault: store, look up and clear one
/// secret text by key. A missing entry looks up as none and clears without error.
class SecretVault {
 public:
  virtual ~SecretVault() = default;
  virtual awaitable<void> store(SecretKey key, std::string secret) = 0;
  virtual awaitable<std::optional<std::string>> lookup(SecretKey key) = 0;
  virtual awaitable<void> clear(SecretKey key) = 0;
};

}  // namespace tarvik
