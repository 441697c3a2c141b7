#pragma once

#include "platform/base/hash.hpp"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tarvik {

/// The address of one credential-vault entry inside the product's own namespace: a
/// service that begins with "com.tarvik-hq.tarvik" and a non-empty account (callers use
/// the cloud API's origin). Made only through `raw`.
class CredentialKey {
 public:
  static constexpr const char* kNamespace = "com.tarvik-hq.tarvik";

  /// Refuses a service outside the namespace (checked first), then an empty account,
  /// with argument errors naming the field.
  static CredentialKey raw(std::string service, std::string account);

  const std::string& service() const { return service_; }
  const std::string& account() const { return account_; }
  /// The service, "/" and the account.
  std::string targetName() const { return service_ + "/" + account_; }
  /// "CredentialKey(" target name ")".
  std::string toString() const { return "CredentialKey(" + targetName() + ")"; }

  bool operator==(const CredentialKey&) const = default;

 private:
  CredentialKey(std::string service, std::string account)
      : service_(std::move(service)), account_(std::move(account)) {}
  std::string service_;
  std::string account_;
};

inline std::ostream& operator<<(std::ostream& out, const CredentialKey& key) { return out << key.toString(); }

}  // namespace tarvik

template <>
struct std::hash<tarvik::CredentialKey> {
  std::size_t operator()(const tarvik::CredentialKey& key) const {
    return tarvik::platform::hashOf(key.service(), key.account());
  }
};
